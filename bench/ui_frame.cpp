// CPU time of one frame of the main window without a display: ten profiles, the shown one
// with a 10,000-line log, against the same window with an empty log. The log is drawn
// through a list clipper, so the long log should cost about as much as the empty one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "app/views/app.h"
#include "app/views/fonts.h"
#include "imgui.h"

namespace {

namespace fs = std::filesystem;

class Window {
public:
    explicit Window(std::size_t log_lines) {
        dir_ = fs::temp_directory_path() / ("ostrivo_ui_frame_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        store_.emplace(dir_ / "config.json", ApplyAutostart{}, errors_);

        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;

        app_.emplace(AppServices{.store = &*store_}, ViewServices{}, true);
        app_->profiles.clear();
        for (int i = 0; i < 10; ++i) {
            BackupConfig config;
            config.name = "Profil " + std::to_string(i + 1);
            config.source_path = "/home/user/Dokumente/" + std::to_string(i);
            config.destination_path = "/mnt/sicherung";
            app_->profiles.push_back(make_profile(config));
        }
        app_->profiles[0].is_running.set(true);
        app_->profiles[0].progress.set(0.4f);
        app_->profiles[0].logs.update([&](LogLines& lines) {
            for (std::size_t i = 0; i < log_lines; ++i) {
                lines.push_back("[12:00:00] Datei " + std::to_string(i) + " gesichert: /home/user/Dokumente/a.txt");
            }
        });
        // Settles the layout and the glyph atlas.
        for (int i = 0; i < 5; ++i) frame();
    }
    ~Window() {
        app_.reset();
        ImGui::DestroyContext(context_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void frame() {
        rebuild_fonts_if_needed();
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }

private:
    fs::path dir_;
    std::ostringstream errors_;
    std::optional<ConfigStore> store_;
    ImGuiContext* context_ = nullptr;
    std::optional<App> app_;
};

void frame_with_log(benchmark::State& state) {
    Window window(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) window.frame();
}

// Keeps each benchmark's CPU time per frame for the closing ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) cpu_ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> cpu_ns;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("frame/empty_log", frame_with_log)->Arg(0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/log_10000_lines", frame_with_log)->Arg(10000)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto empty = reporter.cpu_ns.find("frame/empty_log/0");
    const auto full = reporter.cpu_ns.find("frame/log_10000_lines/10000");
    if (empty == reporter.cpu_ns.end() || full == reporter.cpu_ns.end() || empty->second <= 0) return 0;
    const double ratio = full->second / empty->second;
    std::printf("CPU per frame: empty log %.1f us, 10,000-line log %.1f us, ratio %.2f (%s)\n", empty->second,
                full->second, ratio, ratio <= 2.0 ? "within a factor of 2" : "MORE than a factor of 2");
    return ratio <= 2.0 ? 0 : 1;
}
