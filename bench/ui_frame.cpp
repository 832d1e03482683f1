// CPU time of one frame of the main window without a display: ten profiles, the shown one
// with a 10,000-line log, against the same window with an empty log. The log is drawn
// through a list clipper, so the long log should cost about as much as the empty one.
// Then the restore dialog on a folder of 500 archives whose sidecars list 100,000 files
// each, against the dialog on an empty folder: the list is read off the frame, so it
// should cost about as much too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    explicit Window(std::size_t log_lines, std::size_t archives = 0, bool restore_dialog = false) {
        dir_ = fs::temp_directory_path() / ("ostrivo_ui_frame_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        if (restore_dialog) {
            restore_folder_ = dir_ / "Sicherungen";
            make_backup_folder(restore_folder_, archives);
        }
        store_.emplace(dir_ / "config.json", ApplyAutostart{}, errors_);

        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;

        app_.emplace(AppServices{.store = &*store_}, ViewServices{}, true);
        app_->state.profiles.clear();
        for (int i = 0; i < 10; ++i) {
            BackupConfig config;
            config.name = "Profil " + std::to_string(i + 1);
            config.source_path = "/home/user/Dokumente/" + std::to_string(i);
            config.destination_path = "/mnt/sicherung";
            app_->state.profiles.push_back(make_profile(config));
        }
        app_->state.profiles[0].is_running.set(true);
        app_->state.profiles[0].progress.set(0.4f);
        app_->state.profiles[0].logs.update([&](LogLines& lines) {
            for (std::size_t i = 0; i < log_lines; ++i) {
                lines.push_back("[12:00:00] Datei " + std::to_string(i) + " gesichert: /home/user/Dokumente/a.txt");
            }
        });
        if (!restore_folder_.empty()) {
            app_->state.restore.show_restore = true;
            app_->state.restore.restore_source = restore_folder_.string();
        }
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
    // Archives (empty files; the list does not open them) with a sidecar each, all hard
    // links of one sidecar of 100,000 files.
    static void make_backup_folder(const fs::path& folder, std::size_t archives) {
        fs::create_directories(folder);
        if (archives == 0) return;
        const fs::path sidecar = folder / "sidecar.data";
        {
            std::ofstream out(sidecar, std::ios::binary);
            out << "{\n  \"timestamp\": \"2024-01-15 10:30:00\",\n  \"backup_type\": \"Incremental\",\n  \"files\": {";
            for (int i = 0; i < 100000; ++i)
                out << (i ? ",\n" : "\n") << "    \"Ordner " << i / 100 << "/Datei " << i
                    << ".txt\": {\"size\": 12345, \"modified\": {\"secs_since_epoch\": 1705311000, \"nanos_since_epoch\": 0}}";
            out << "\n  },\n  \"base_backup\": null\n}\n";
        }
        for (std::size_t i = 0; i < archives; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Docs_2024-%02zu-%02zu_10-30-00.7z", 1 + i / 28 % 12, 1 + i % 28);
            const std::string file = "Docs" + std::to_string(i / 336) + "_" + std::string(name).substr(5);
            std::ofstream(folder / file) << "";
            fs::create_hard_link(sidecar, folder / (file + ".json"));
        }
    }

    fs::path restore_folder_;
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

void restore_dialog_frame(benchmark::State& state) {
    Window window(0, static_cast<std::size_t>(state.range(0)), true);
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
    benchmark::RegisterBenchmark("frame/restore_dialog_empty", restore_dialog_frame)->Arg(0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/restore_dialog_500_archives", restore_dialog_frame)
        ->Arg(500)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(3.0);  // long enough for several rereads of the folder
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool within = true;
    const auto compare = [&](const char* what, const char* base_name, const char* big_name) {
        const auto base = reporter.cpu_ns.find(base_name);
        const auto big = reporter.cpu_ns.find(big_name);
        if (base == reporter.cpu_ns.end() || big == reporter.cpu_ns.end() || base->second <= 0) return;
        const double ratio = big->second / base->second;
        std::printf("CPU per frame, %s: %.1f us against %.1f us, ratio %.2f (%s)\n", what, big->second, base->second,
                    ratio, ratio <= 2.0 ? "within a factor of 2" : "MORE than a factor of 2");
        within = within && ratio <= 2.0;
    };
    compare("10,000-line log", "frame/empty_log/0", "frame/log_10000_lines/10000");
    compare("restore dialog with 500 archives", "frame/restore_dialog_empty/0",
            "frame/restore_dialog_500_archives/500/min_time:3.000");
    return within ? 0 : 1;
}
