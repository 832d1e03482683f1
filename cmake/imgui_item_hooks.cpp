/*
 * Forwards Dear ImGui's item hooks to one global sink, held by plain pointer, so the sink must
 * outlive its installation.
 */
#include "imgui_item_hooks.h"

namespace {
ItemHookSink* g_sink = nullptr;
}

void set_item_hook_sink(ItemHookSink* sink) {
    g_sink = sink;
    // ImGui calls the hooks only while this flag is set in the context.
    if (ImGuiContext* ctx = ImGui::GetCurrentContext()) ctx->TestEngineHookItems = sink != nullptr;
}

void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect& bb, ImGuiID id) {
    if (g_sink && g_sink->item_add) g_sink->item_add(id, bb);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (g_sink && g_sink->item_info) g_sink->item_info(id, label, flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
