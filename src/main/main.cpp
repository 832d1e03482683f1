// Entry point of the window program.
#include <cstdio>

#include "imgui.h"

int main() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::DestroyContext();
    std::printf("Ostrivo %s\n", OSTRIVO_VERSION);
    return 0;
}
