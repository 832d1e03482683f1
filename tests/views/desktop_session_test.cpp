// The desktop side of running in the background, against stand-in session services on a
// private session bus (tests/window/desktop_session.sh starts them and sets
// OSTRIVO_DESKTOP_RECORD to the file they record into). Skipped without them.
#include "main/desktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/backup_worker.h"
#include "support/command.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::vector<Json> records(const std::string& path, const char* key) {
    std::vector<Json> found;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        Json entry = Json::parse(line, nullptr, false);
        if (entry.is_object() && entry.contains(key)) found.push_back(std::move(entry));
    }
    return found;
}

class DesktopSession : public testing::Test {
protected:
    void SetUp() override {
        const char* record = std::getenv("OSTRIVO_DESKTOP_RECORD");
        if (record == nullptr) GTEST_SKIP() << "needs the stand-in session services (desktop_session.sh)";
        record_ = record;
        root_ = std::filesystem::path(testing::TempDir()) / "desktop_session";
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "dst");
        for (const char* name : {"Fotos", "Musik"}) {
            ProfileState p;
            p.config.name = name;
            p.config.source_path = (root_ / name).string();
            p.config.destination_path = (root_ / "dst").string();
            state_.profiles.push_back(p);
        }
        services_.worker = WorkerServices{.run_backup = default_backup_runner()};
    }

    // One run of the profile to its end, then turns of the loop until the desktop saw it.
    void run(std::size_t index) {
        const std::uint64_t before = state_.profiles[index].outcome.get().count;
        start_backup(state_.profiles[index], services_.worker);
        tick_until([&] { return state_.profiles[index].outcome.get().count > before; });
        desktop_->tick();
    }

    template <class Pred>
    Desktop::Requests tick_until(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        Desktop::Requests requests;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "condition not reached";
                break;
            }
            const Desktop::Requests r = desktop_->tick();
            requests.show = requests.show || r.show;
            requests.quit = requests.quit || r.quit;
            std::this_thread::sleep_for(10ms);
        }
        return requests;
    }

    std::vector<Json> notices() const { return records(record_, "notify"); }

    std::string record_;
    std::filesystem::path root_;
    AppState state_;
    AppServices services_;
    std::unique_ptr<Desktop> desktop_;
};

TEST_F(DesktopSession, TrayRegistersWithItsMenuAndRunsAreNotifiedOnceAndRecoveredOnce) {
    desktop_ = std::make_unique<Desktop>(state_, services_, nullptr, nullptr);
    tick_until([&] { return !records(record_, "item").empty(); });
    const std::vector<Json> items = records(record_, "item");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].contains("error")) << items[0].dump();
    EXPECT_EQ(items[0].value("menu", Json()),
              Json({"Fenster öffnen", "Alle starten", "Alle stoppen", "Beenden"}));
    EXPECT_EQ(items[0].value("title", ""), "Ostrivo – bereit");

    // A failing run: exactly one notification, naming the profile and the error line.
    run(0);
    tick_until([&] { return notices().size() >= 1; });
    run(0);  // failing the same way again says nothing new
    std::filesystem::create_directories(root_ / "Fotos");
    std::ofstream(root_ / "Fotos" / "bild.txt") << "x";
    run(0);  // good again: the recovery
    tick_until([&] { return notices().size() >= 2; });
    std::vector<Json> shown = notices();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]["app"], "Ostrivo");
    EXPECT_EQ(shown[0]["summary"], "Backup „Fotos“ fehlgeschlagen");
    EXPECT_EQ(shown[0]["body"], "Fehler: Quellordner existiert nicht");
    EXPECT_EQ(shown[0]["actions"][0], "default");
    EXPECT_EQ(shown[1]["summary"], "Backup „Fotos“ läuft wieder");

    // Its click brings up the window on that profile's tab.
    state_.selected_tab = 1;
    const auto click = test_command::run("gdbus call --session --dest org.freedesktop.Notifications "
                                         "--object-path /org/freedesktop/Notifications "
                                         "--method org.ostrivo.Test.Click " +
                                         shown[0]["notify"].dump());
    ASSERT_EQ(click.status, 0) << click.output;
    EXPECT_TRUE(tick_until([&] { return state_.selected_tab == 0; }).show);

    // Turned off: a failure and its recovery pass in silence. The other profile's failure
    // afterwards, with notifications on again, marks the end of what could have come.
    state_.settings.notifications = false;
    std::filesystem::remove_all(root_ / "Fotos");
    run(0);
    std::filesystem::create_directories(root_ / "Fotos");
    run(0);
    state_.settings.notifications = true;
    run(1);
    tick_until([&] { return notices().size() >= 3; });
    shown = notices();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2]["summary"], "Backup „Musik“ fehlgeschlagen");
}

}  // namespace
