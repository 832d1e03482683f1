// The program's presence on the desktop outside its window: a tray icon with a menu, and
// notifications that open the window when clicked. Everything runs on the window's thread:
// poll() handles the desktop's pending events and hands over what the user chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

struct TrayImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom
};

struct TrayMenu {
    std::string open;
    std::string start_all;
    std::string stop_all;
    std::string quit;
};

struct ShellEvent {
    enum class Kind { open, start_all, stop_all, quit, notice_clicked };
    Kind kind;
    std::uint64_t notice_tag = 0;  // the clicked notice's tag
};

struct ShellNotice {
    std::string title;
    std::string body;
    std::uint64_t tag = 0;  // comes back with a click on it
    bool error = true;      // false for good news
};

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // Shows the image of the given index (of those the shell was made with), the tooltip
    // and the menu's texts. Cheap when nothing changed.
    virtual void show_tray(std::size_t image, const std::string& tooltip, const TrayMenu& menu) = 0;

    // Hands the notice to the desktop. An error when there is nobody to show it.
    virtual std::expected<void, std::string> notify(const ShellNotice& notice) = 0;

    // Never waits.
    virtual std::vector<ShellEvent> poll() = 0;

    // True while a tray icon is shown; without a tray host the program has none.
    virtual bool has_tray() const = 0;
};

// The platform's shell with one image per tray state. Never fails: what the desktop does
// not offer is simply left out.
std::unique_ptr<DesktopShell> make_desktop_shell(std::vector<TrayImage> images);
