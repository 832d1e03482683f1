// The sections of the main window's central panel, one draw_* function each. They draw
// from the state they are handed and edit in place only what their widgets show (fields,
// choices, a picked folder, the shown tab); everything else that was clicked they record in
// PanelActions, which the frame routine applies after drawing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_actions.h"
#include "app/ui_texts.h"
#include "app/views/view_parts.h"
#include "app/views/view_services.h"

// Header row: the product name and the four buttons that open the secondary windows.
void draw_header(PanelActions& actions);

// One selectable label per profile, then "+".
void draw_tab_strip(AppState& state, PanelActions& actions);

// The page of the selected tab: name row and the three group frames.
void draw_profile_page(AppState& state, const UiTexts& texts, const ViewServices& services, PanelActions& actions);

// The configuration grid of one profile.
void draw_config_section(BackupConfig& config, std::size_t selected_tab, const UiTexts& texts,
                         const ViewServices& services);

// Start or stop, status, progress while running, and the last-backup line.
void draw_backup_control(const ProfileState& profile, std::size_t index, const UiTexts& texts,
                         PanelActions& actions);

// The profile's log lines in a scroll area at most 200 points high.
void draw_log_section(const ProfileState& profile, const UiTexts& texts);

// The whole central panel, with the save button below the page.
void draw_central_panel(AppState& state, const UiTexts& texts, const ViewServices& services, PanelActions& actions);

// Small shared pieces of the views.
namespace view {

// A group frame: thin rounded border with an inner margin around what `draw` draws, as
// wide as the space it stands in and as tall as that was in the last frame. id_text names
// the frame within its window.
void group_frame(const char* id_text, const std::function<void()>& draw);

// A widget label that shows text exactly as it stands ("##" inside it stays visible) and
// takes its id from id_suffix.
std::string label_with_id(std::string_view text, std::string_view id_suffix);

// The tab label: the profile's name, or "Backup {n}" for an empty name.
std::string tab_title(const BackupConfig& config, std::size_t index);

// Tells the UI tests' item hooks about the last item under label; the toolkit does so for
// buttons and fields but not for combo boxes and progress bars.
void report_last_item(const char* label);

}  // namespace view
