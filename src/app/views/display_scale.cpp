#include "app/views/display_scale.h"

#include <cmath>

#include "app/views/fonts.h"
#include "imgui.h"

namespace {

float g_scale = 1.0f;

}  // namespace

float display_scale() { return g_scale; }

void set_display_scale(float scale) {
    // A monitor that reports nothing sensible keeps the size of points.
    if (!std::isfinite(scale) || scale < 0.5f || scale > 8.0f) scale = 1.0f;
    g_scale = scale;
    if (ImGui::GetCurrentContext() == nullptr) return;
    // From the defaults each time, so that moving between monitors does not compound.
    ImGuiStyle style;
    style.ScaleAllSizes(scale);
    ImGui::GetStyle() = style;
    rescale_fonts();
}
