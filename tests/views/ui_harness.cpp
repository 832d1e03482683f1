/*
 * Drives ImGui frame by frame for tests and records what each frame produced. The constructor sets
 * up the context and hooks, and frame() then runs a draw callback while the hooks fill items_ and
 * the clipboard callback appends to rendered_. Lookups read that record, so a frame must have
 * drawn a widget before find() or click() can reach it. Input methods change ImGuiIO and call
 * frame() for ImGui to react, which replaces the record.
 */
#include "ui_harness.h"

#include <gtest/gtest.h>

#include "app/views/fonts.h"
#include "app/views/keyboard.h"

UiHarness::UiHarness(bool system_fonts, ImVec2 display) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The identity map lets press_key() index KeysDown directly with an ImGuiKey.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    if (system_fonts) install_fonts();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Nothing is uploaded, but fetching the pixels builds the font atlas, which NewFrame() needs.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    // Every widget with a label reports it after ItemAdd, so LastItemData is that widget.
    sink_.item_info = [this](ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
        const ImGuiLastItemData& last = ImGui::GetCurrentContext()->LastItemData;
        if (last.InFlags & ImGuiItemFlags_Disabled) flags |= kDisabledFlag;
        items_.push_back(Item{id, label ? label : "", last.Rect, flags});
    };
    // ImGui stops logging at the end of every top-level window (popups included) and throws
    // its buffer away. Logging "to the clipboard" hands the text over first, and the next item
    // starts logging again, so the text of every window of the frame is kept.
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = [](void* user, const char* text) { static_cast<UiHarness*>(user)->rendered_ += text; };
    sink_.item_add = [this](ImGuiID, const ImRect&) {
        if (capture_text_ && !ImGui::GetCurrentContext()->LogEnabled) ImGui::LogToClipboard();
    };
    set_item_hook_sink(&sink_);
}

// The sink's callbacks capture this, so it is unhooked before the members go away.
UiHarness::~UiHarness() {
    set_item_hook_sink(nullptr);
    ImGui::DestroyContext(context_);
}

void UiHarness::frame(const Draw& draw) {
    ImGui::SetCurrentContext(context_);
    set_item_hook_sink(&sink_);
    // Pointers from find() or find_raw() dangle from here on.
    items_.clear();
    // As the window does before every frame.
    prepare_keyboard_input();
    ImGui::NewFrame();
    rendered_.clear();
    if (capture_text_) ImGui::LogToClipboard();
    draw();
    // Hands over text still buffered; does nothing when no log is active.
    ImGui::LogFinish();
    ImGui::Render();
}

std::string UiHarness::visible_label(std::string_view label) {
    // Without "##", cut is npos and substr keeps the whole label; "Save##a" gives "Save" and
    // "##name" gives "".
    const auto cut = label.find("##");
    return std::string(label.substr(0, cut));
}

std::vector<std::string> UiHarness::labels() const {
    std::vector<std::string> out;
    for (const auto& item : items_)
        if (!item.label.empty()) out.push_back(visible_label(item.label));
    return out;
}

const UiHarness::Item* UiHarness::find(std::string_view label) const {
    const bool whole = label.find("##") != std::string_view::npos;
    for (const auto& item : items_)
        if ((whole ? std::string_view(item.label) : std::string_view(visible_label(item.label))) == label) return &item;
    return nullptr;
}

const UiHarness::Item* UiHarness::find_raw(std::string_view label) const {
    for (const auto& item : items_)
        if (item.label == label) return &item;
    return nullptr;
}

bool UiHarness::disabled(const Item& item) { return (item.flags & kDisabledFlag) != 0; }

// The first frame lets ImGui register the hover before the button goes down; ordinary buttons fire
// on release.
void UiHarness::click_at(ImVec2 pos, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    io.MouseDown[0] = false;
    frame(draw);
}

void UiHarness::click(std::string_view label, const Draw& draw) {
    const Item* item = find(label);
    ASSERT_NE(item, nullptr) << "no item labelled '" << label << "'";
    // The centre is computed before click_at() runs a frame and invalidates item.
    click_at(item->bb.GetCenter(), draw);
}

void UiHarness::press_key(int key, const Draw& draw, bool ctrl, bool shift) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    frame(draw);
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    io.KeyShift = false;
    frame(draw);
}

void UiHarness::replace_text(std::string_view field_label, std::string_view text, const Draw& draw) {
    click(field_label, draw);
    press_key(ImGuiKey_A, draw, true);
    press_key(ImGuiKey_Backspace, draw);
    // Characters are queued until the next frame, so the old text must be deleted in earlier
    // frames; Enter then confirms the field.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame(draw);
    press_key(ImGuiKey_Enter, draw);
}

void UiHarness::move_mouse_away(const Draw& draw) {
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    frame(draw);
}
