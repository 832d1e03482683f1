// Item hooks of Dear ImGui's test-engine interface. The UI tests install a sink to see
// every widget the frame submits (its id, box and label); without one they cost nothing.
#pragma once

#include <functional>

#include "imgui.h"
#include "imgui_internal.h"

struct ItemHookSink {
    std::function<void(ImGuiID id, const ImRect& bb)> item_add;
    std::function<void(ImGuiID id, const char* label, ImGuiItemStatusFlags flags)> item_info;
};

// Installs (or, with nullptr, removes) the sink for the current context's hooks.
void set_item_hook_sink(ItemHookSink* sink);
