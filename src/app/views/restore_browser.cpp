/*
 * Draws the restore dialog's list of archives and its file tree, and turns what was picked there
 * into a RestoreChoice. Both lists come from readers held in RestoreState that are refreshed on
 * each draw and may still show an older result, so results are matched by folder or key before the
 * picks rely on them. A picked archive name becomes part of the tree's key, which leads to a new
 * tree and cleared check marks. The points are drawn before the files, so a pick that has vanished
 * is dropped before the tree is requested.
 */
#include "app/views/restore_browser.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/secondary_window.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "platform/path_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Identifies a tree by folder and picked archive. The line feed keeps the two parts apart, so "a"
// with "bc" differs from "ab" with "c"; without a pick the key is the folder and a line feed.
std::string tree_key(const RestoreState& restore) { return restore.restore_source + '\n' + restore.picked_archive; }

// The tree of the current folder and point, once it has been read.
const BrowseTree* current_tree(const RestoreState& restore, const std::shared_ptr<const BrowseTree>& tree) {
    // After a change of folder or point the shown tree can still be the previous one; its key then
    // differs and callers get null, as they do before the first read.
    return tree && tree->key == tree_key(restore) ? tree.get() : nullptr;
}

// ImGuiListClipper counts in int, so larger sizes are capped at INT_MAX rather than wrapping to a
// negative number.
int clipped_count(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// A check box that can show "some of it".
bool check_box(const char* label, BrowseChecks::Mark mark) {
    // The box works on a local copy and only reports the click; the caller changes the marks,
    // because a click on a folder cannot be expressed by one bool.
    bool on = mark == BrowseChecks::Mark::on;
    ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, mark == BrowseChecks::Mark::mixed);
    const bool clicked = ImGui::Checkbox(label, &on);
    ImGui::PopItemFlag();
    return clicked;
}

// Draws one table row per entry of rows, which holds indexes into tree.nodes. The marks must
// already have been reset for this tree, because they are looked up by the same indexes.
void draw_tree_rows(RestoreState& restore, const BrowseTree& tree) {
    BrowseChecks& checks = restore.browse_checks;
    const bool filtered = !restore.browse_filter.empty();
    // Taken once before the loop, so opening a folder or marking a file while drawing does not
    // shift the rows of this frame; the new set appears in the next one.
    const std::vector<std::size_t> rows = checks.rows(tree, restore.browse_filter);
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter;
    if (!ImGui::BeginTable("restore_files", 3, flags, ImVec2(0.0f, pt(200.0f)))) return;
    // Keeps the header row in sight while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Größe", ImGuiTableColumnFlags_WidthFixed, pt(80.0f));
    ImGui::TableSetupColumn("Geändert", ImGuiTableColumnFlags_WidthFixed, pt(130.0f));
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(clipped_count(rows.size()));
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const std::size_t i = rows[static_cast<std::size_t>(r)];
            const BrowseNode& node = tree.nodes[i];
            // The node index, unlike the row number, stays the same when folders open or the
            // filter changes, and it keeps the repeated "##open" and "##check" ids apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (!filtered) {
                ImGui::Indent(pt(16.0f) * static_cast<float>(node.depth));
                // Only a folder with something below it gets an arrow: node 4 with subtree_end 5
                // is empty, with subtree_end 7 it holds nodes 5 and 6.
                if (node.is_dir && node.subtree_end > i + 1) {
                    if (ImGui::ArrowButton("##open", checks.is_open(i) ? ImGuiDir_Down : ImGuiDir_Right))
                        checks.set_open(i, !checks.is_open(i));
                } else {
                    // As wide as the arrow button, so check boxes at the same depth line up.
                    ImGui::Dummy(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
                }
                ImGui::SameLine();
            }
            // Filtered rows are a flat list without indentation, so they show the full path to
            // tell files of the same name apart.
            const std::string& text = filtered ? node.path : node.name;
            request_glyphs(text);
            const std::string label = text + (node.is_dir ? "/" : "") + "##check";
            if (check_box(label.c_str(), checks.mark(i))) checks.toggle(tree, i);
            if (!filtered) ImGui::Unindent(pt(16.0f) * static_cast<float>(node.depth));
            ImGui::TableNextColumn();
            const std::string size = size_text(node.size);
            ImGui::TextUnformatted(size.c_str());
            ImGui::TableNextColumn();
            const std::string time = tree_time_text(node.modified);
            ImGui::TextUnformatted(time.c_str());
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

}  // namespace

void draw_existing_choice(RestoreState& restore) {
    ImGui::TextUnformatted("Vorhandene Dateien:");
    ImGui::SameLine();
    // Both radio buttons show this one flag, so exactly one of them is selected.
    bool& keep = restore.restore_choice.keep_existing;
    if (ImGui::RadioButton("überschreiben", !keep)) keep = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("behalten (Kopie als „Name (restored).ext“)", keep)) keep = true;
}

void draw_restore_points(RestoreState& restore) {
    // Copied because the lambdas below hold it for a read off the GUI thread, while the user can
    // go on editing the folder field.
    const std::string folder = restore.restore_source;
    restore.archive_listing.refresh(
        folder, Clock::now(), std::chrono::seconds(1), [folder] { return read_archive_listing(folder); },
        [folder](const std::string&) { return ArchiveListing{folder, {kArchiveListErrorText, {}}, {}}; },
        restore.read_launch);
    const auto listing = restore.archive_listing.shown();

    heading("Gefundene Backups:");
    // The pick is checked only against a listing of the present folder; a listing left from the
    // previous folder says nothing about it. A failed read yields a listing without points, which
    // drops the pick as well.
    if (listing && listing->folder == folder && !restore.picked_archive.empty() &&
        std::none_of(listing->points.begin(), listing->points.end(), [&](const RestorePoint& p) {
            return path_text(p.archive.filename()) == restore.picked_archive;
        }))
        restore.picked_archive.clear();  // gone from the folder, or another folder

    if (const ScrollArea scroll("archive_list", 200.0f); scroll && listing) {
        ImGui::TextUnformatted(listing->area.heading.c_str());
        if (!listing->area.lines.empty()) vertical_gap(5.0f);
        ImGuiListClipper clipper;
        clipper.Begin(clipped_count(listing->area.lines.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& line = listing->area.lines[static_cast<std::size_t>(i)];
                // Line i of the area belongs to points[i], so the two lists must run in parallel.
                const std::string name = path_text(listing->points[static_cast<std::size_t>(i)].archive.filename());
                request_glyphs(line);
                // Keeps lines with the same text apart as separate widgets.
                ImGui::PushID(i);
                if (ImGui::Selectable(line.c_str(), name == restore.picked_archive))
                    restore.picked_archive = name == restore.picked_archive ? std::string() : name;
                ImGui::PopID();
            }
        }
    }
}

namespace {

// "Dateien auswählen", with the point and how many archives it takes when one is picked.
std::string files_heading(const RestoreState& restore) {
    // The plain heading is also the answer while no listing is there yet or the picked archive is
    // not in it.
    std::string text = "Dateien auswählen";
    const auto listing = restore.archive_listing.shown();
    if (!listing || restore.picked_archive.empty()) return text;
    const auto point = std::find_if(listing->points.begin(), listing->points.end(), [&](const RestorePoint& p) {
        return path_text(p.archive.filename()) == restore.picked_archive;
    });
    if (point == listing->points.end()) return text;
    // The chain holds the archives needed to reach the picked point; three of them make the
    // heading end in "(3 Archive)", a single one in "(1 Archiv)".
    const auto chain = restore_chain(listing->points, static_cast<std::size_t>(point - listing->points.begin()));
    return text + " – Stand von " + restore.picked_archive + " (" + std::to_string(chain.size()) +
           (chain.size() == 1 ? " Archiv)" : " Archive)");
}

}  // namespace

void draw_restore_files(RestoreState& restore) {
    const std::string heading_text = files_heading(restore);
    request_glyphs(heading_text);
    // The id after "###" stays fixed while the visible heading changes with the pick, so the
    // section does not fold shut. The tree is requested only while the section is open.
    if (ImGui::CollapsingHeader((heading_text + "###restore_files").c_str())) {
        draw_existing_choice(restore);
        const std::string key = tree_key(restore);
        // With the longest possible interval a tree does not age; a different key brings a new
        // read. A failure becomes a tree with the same key and an error text, so it passes
        // current_tree and its message replaces the loading line.
        restore.browse_tree.refresh(
            key, Clock::now(), Clock::duration::max(),
            [folder = restore.restore_source, point = restore.picked_archive] { return read_browse_tree(folder, point); },
            [key](const std::string& error) { return BrowseTree{key, error, {}, 0}; }, restore.read_launch);
        const BrowseTree* tree = current_tree(restore, restore.browse_tree.shown());
        if (!tree) {
            ImGui::TextUnformatted("Lese Archivinhalte...");
        } else if (!tree->error.empty()) {
            const std::string text = "Fehler: " + tree->error;
            request_glyphs(text);
            ImGui::TextWrapped("%s", text.c_str());
        } else {
            // Marks are kept per node index and mean nothing for another tree, so they start
            // afresh when key or node count differs. This has to come before draw_tree_rows uses
            // them.
            if (restore.browse_checks_key != tree->key || restore.browse_checks.size() != tree->nodes.size()) {
                restore.browse_checks.reset(*tree);
                restore.browse_checks_key = tree->key;
            }
            ImGui::SetNextItemWidth(-FLT_MIN);
            ImGui::InputTextWithHint("##browse_filter", "Filter (Teil des Pfads)", &restore.browse_filter);
            request_glyphs(restore.browse_filter);
            draw_tree_rows(restore, *tree);
            const std::string summary = restore.browse_checks.any()
                                            ? "Nur die markierten Dateien und Ordner werden wiederhergestellt"
                                            : "Nichts markiert: alle " + std::to_string(tree->nodes.size()) +
                                                  " Einträge (" + size_text(tree->total_size) +
                                                  ") werden wiederhergestellt";
            ImGui::TextUnformatted(summary.c_str());
        }
    }
}

// Check marks count only if they were made for the tree of the present folder and point.
// Otherwise, or with nothing marked, selection keeps its default, while the picked point and the
// choice for existing files are still passed on.
RestoreChoice dialog_restore_choice(const RestoreState& restore) {
    RestoreChoice choice;
    choice.until = restore.picked_archive;
    choice.keep_existing = restore.restore_choice.keep_existing;
    const BrowseTree* tree = current_tree(restore, restore.browse_tree.shown());
    if (tree && restore.browse_checks_key == tree->key && restore.browse_checks.size() == tree->nodes.size() &&
        restore.browse_checks.any())
        choice.selection = restore.browse_checks.selection(*tree);
    return choice;
}
