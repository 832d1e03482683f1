// The Windows shell against the system's own notification area: under Wine, Wine's tray on
// a virtual X server (tests/window/wine/tray.sh sets OSTRIVO_TRAY_TEST; skipped without).
// The Linux shell is tested against stand-in session services by desktop_session.sh.
#include "platform/desktop_shell.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "main/tray_images.h"

namespace {

TEST(DesktopShell, TrayIconComesAndGoesAndItsBalloonIsAccepted) {
#ifndef _WIN32
    GTEST_SKIP() << "the Linux shell needs session services; desktop_session.sh has them";
#else
    if (std::getenv("OSTRIVO_TRAY_TEST") == nullptr) GTEST_SKIP() << "needs a desktop with a tray (tray.sh)";
    const TrayMenu menu{"Fenster öffnen", "Alle starten", "Alle stoppen", "Beenden"};
    for (int round = 0; round < 2; ++round) {
        // The second round adds the icon again after the first shell removed its own.
        SCOPED_TRACE(round);
        auto shell = make_desktop_shell(tray_images(nullptr));
        EXPECT_FALSE(shell->has_tray());
        EXPECT_FALSE(shell->notify({"Backup „Fotos“ fehlgeschlagen", "Fehler: x", 1, true}).has_value());
        shell->show_tray(0, "Ostrivo – bereit", menu);
        ASSERT_TRUE(shell->has_tray());
        EXPECT_TRUE(shell->notify({"Backup „Fotos“ fehlgeschlagen", "Fehler: Quellordner existiert nicht", 1, true})
                        .has_value());
        shell->show_tray(2, "Ostrivo – ein Backup ist fehlgeschlagen", menu);
        EXPECT_TRUE(shell->has_tray());
        EXPECT_TRUE(shell->poll().empty());
    }
#endif
}

}  // namespace
