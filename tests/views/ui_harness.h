// Runs frames of the UI on a real ImGui context without a window, sees every widget the
// frame submits through the item hooks and every text it renders through ImGui's text
// log, and clicks or types by feeding input through ImGuiIO.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_item_hooks.h"

class UiHarness {
public:
    struct Item {
        ImGuiID id = 0;
        std::string label;  // as submitted, "##" suffixes included; empty for items without info
        ImRect bb;
        ImGuiItemStatusFlags flags = 0;
    };

    using Draw = std::function<void()>;

    // A fresh context with the toolkit's default font; install_fonts() instead when asked.
    explicit UiHarness(bool system_fonts = false, ImVec2 display = {800, 600});
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // One frame with the current input state.
    void frame(const Draw& draw);

    // Items with a label submitted in the last frame, in order.
    const std::vector<Item>& items() const { return items_; }
    // Their labels with any "##id" part removed.
    std::vector<std::string> labels() const;
    // The text the last frame rendered, one line per row as ImGui's log writes it. A window
    // begun after another top-level window ended is logged from its first item with an id
    // on (for a window with a title bar: from its title on).
    const std::string& rendered_text() const { return rendered_; }
    bool shows(std::string_view text) const { return rendered_.find(text) != std::string::npos; }
    // While ImGui logs text it draws every row of a clipped list; tests of clipping turn the
    // capture off.
    void capture_text(bool on) { capture_text_ = on; }

    // The first item of the last frame whose visible label equals label (nullptr if none).
    // A label holding "##" is compared whole, so widgets without visible text ("##name")
    // and widgets that share a text ("📂##a", "📂##b") can be told apart.
    const Item* find(std::string_view label) const;
    // The first item whose label as submitted equals label, so hidden labels
    // ("##backup_folder") can be found too (nullptr if none).
    const Item* find_raw(std::string_view label) const;
    // True when the item was drawn disabled in the last frame.
    static bool disabled(const Item& item);

    // Moves the mouse onto the item with that label and clicks it; the click lands in the
    // third of three frames. Fails the test when the item is absent.
    void click(std::string_view label, const Draw& draw);
    // Clicks at a point.
    void click_at(ImVec2 pos, const Draw& draw);
    // Clicks a text field, selects all of it and types text in its place.
    void replace_text(std::string_view field_label, std::string_view text, const Draw& draw);
    // Presses and releases a key over two frames: an ImGuiKey, or a letter by its upper-case
    // character (the window's key codes).
    void press_key(int key, const Draw& draw, bool ctrl = false, bool shift = false);
    // Moves the mouse away from every widget.
    void move_mouse_away(const Draw& draw);

    static std::string visible_label(std::string_view label);

private:
    ImGuiContext* context_ = nullptr;
    ItemHookSink sink_;
    // Marks items drawn disabled; above every flag ImGui defines.
    static constexpr ImGuiItemStatusFlags kDisabledFlag = 1 << 30;

    std::vector<Item> items_;
    std::string rendered_;
    bool capture_text_ = true;
};
