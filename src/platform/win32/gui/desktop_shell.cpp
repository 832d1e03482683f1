// The Windows desktop: the notification area's icon (Shell_NotifyIconW) owned by a hidden
// window of ours that receives its clicks, and notifications as the icon's balloons.
#include "platform/desktop_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

#include "platform/win32/wide_text.h"

namespace {

constexpr const wchar_t* kClassName = L"OstrivoTrayWindow";
// Messages from WM_APP up to 0xBFFF belong to the application, so this number cannot clash with a
// system message. It also stays apart from the RegisterWindowMessageW range, which starts at
// 0xC000.
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kIconId = 1;

// The ids start at 1 because TrackPopupMenu returns 0 when nothing was chosen.
enum MenuId : UINT { kOpen = 1, kStartAll, kStopAll, kQuit };

// Copies as much of the text as fits, always terminated.
template <std::size_t N>
void copy_text(wchar_t (&target)[N], const std::string& utf8) {
    const std::wstring wide = to_utf16(utf8);
    // One unit is kept back for the terminator: szTip holds 128 units, so a 200-unit tooltip is
    // cut to its first 127.
    const std::size_t n = std::min(wide.size(), N - 1);
    std::wmemcpy(target, wide.data(), n);
    target[n] = L'\0';
}

// Builds an icon with an alpha channel from RGBA bytes, or returns null on failure. The pixel loop
// is bounded by image.rgba and not by the bitmap, so rgba must hold exactly width * height * 4
// bytes. The caller owns the icon and must call DestroyIcon.
HICON make_icon(const TrayImage& image) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // rows top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (colour == nullptr) return nullptr;
    auto* out = static_cast<unsigned char*>(bits);
    // The masks above put blue in the lowest byte, so red and blue change places: RGBA 10, 20, 30,
    // 255 is stored as 30, 20, 10, 255.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so ours are deleted whether or not it succeeded.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

// Clicks travel from the shell to window_proc, then to handle, which queues events until poll
// takes them. In the other direction, show_tray and notify push state out through
// Shell_NotifyIconW. Windows delivers the messages on the thread that created the window and no
// member is locked, so create, use and destroy the object on the one thread that pumps messages.
class Win32DesktopShell final : public DesktopShell {
public:
    explicit Win32DesktopShell(const std::vector<TrayImage>& images) {
        // A failed icon is kept as null so that positions in icons_ still match the image numbers
        // given to show_tray.
        for (const TrayImage& image : images) icons_.push_back(make_icon(image));
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = &Win32DesktopShell::window_proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kClassName;
        RegisterClassExW(&cls);  // fails harmlessly when a second shell registers it again
        // A hidden top-level window rather than a message-only one: only those hear that
        // the taskbar came back (after Explorer restarted) and can own the menu. Untitled,
        // so that nothing takes it for the main window.
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  cls.hInstance, this);
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    }

    ~Win32DesktopShell() override {
        // The icon goes first, while the window that identifies it still exists. DestroyWindow
        // then sends its last messages through window_proc, which is fine here because the members
        // are still alive.
        remove_icon();
        if (window_ != nullptr) DestroyWindow(window_);
        for (HICON icon : icons_)
            if (icon != nullptr) DestroyIcon(icon);
    }

    void show_tray(std::size_t image, const std::string& tooltip, const TrayMenu& menu) override {
        // Stored before the early returns, since show_menu reads the texts only when the menu
        // opens. A change of menu alone therefore needs no call to the shell.
        menu_ = menu;
        if (window_ == nullptr) return;
        // Skips the shell when nothing visible changed. While added_ is false this never returns,
        // so a failed NIM_ADD is tried again on the next call, even with the same arguments.
        if (added_ && image == image_ && tooltip == tooltip_) return;
        image_ = image;
        tooltip_ = tooltip;
        NOTIFYICONDATAW data = icon_data();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayMessage;
        data.hIcon = image < icons_.size() ? icons_[image] : nullptr;
        copy_text(data.szTip, tooltip);
        if (added_) {
            Shell_NotifyIconW(NIM_MODIFY, &data);
        } else {
            added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        }
    }

    std::expected<void, std::string> notify(const ShellNotice& notice) override {
        if (!added_) return std::unexpected(std::string("no tray icon to show the notification"));
        NOTIFYICONDATAW data = icon_data();
        // Only the flagged fields are applied, so the icon and its tooltip stay as they are.
        data.uFlags = NIF_INFO;
        copy_text(data.szInfoTitle, notice.title);
        // An empty szInfo would take the balloon away instead of showing one, so a notice without
        // a body repeats its title there.
        copy_text(data.szInfo, notice.body.empty() ? notice.title : notice.body);
        data.dwInfoFlags = notice.error ? NIIF_ERROR : NIIF_INFO;
        // On failure the old tag is kept, because an earlier balloon may still be the one that
        // gets clicked.
        if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return std::unexpected(std::string("Shell_NotifyIconW failed"));
        // A balloon replaces the one before, so a click belongs to the latest.
        balloon_tag_ = notice.tag;
        return {};
    }

    std::vector<ShellEvent> poll() override {
        // The window loop's own message pump delivers our messages; here they are handed on.
        return std::exchange(events_, {});
    }

    bool has_tray() const override { return added_; }

private:
    // The shell knows the icon by window and id together, so adding, changing and deleting all
    // start from this same record.
    NOTIFYICONDATAW icon_data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = window_;
        data.uID = kIconId;
        return data;
    }

    void remove_icon() {
        if (!added_) return;
        NOTIFYICONDATAW data = icon_data();
        Shell_NotifyIconW(NIM_DELETE, &data);
        added_ = false;
    }

    void show_menu() {
        HMENU menu = CreatePopupMenu();
        if (menu == nullptr) return;
        const std::array<std::pair<UINT, const std::string*>, 4> items = {
            {{kOpen, &menu_.open}, {kStartAll, &menu_.start_all}, {kStopAll, &menu_.stop_all}, {kQuit, &menu_.quit}}};
        for (const auto& [id, text] : items) AppendMenuW(menu, MF_STRING, id, to_utf16(*text).c_str());
        SetMenuDefaultItem(menu, kOpen, FALSE);
        POINT at{};
        GetCursorPos(&at);
        // Without this the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(window_);
        // Blocks in the menu's own message loop until it closes, and handle can be entered again
        // meanwhile. TPM_RETURNCMD gives the choice back as the result instead of posting
        // WM_COMMAND.
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
        // The usual companion of SetForegroundWindow for tray menus: an empty message makes the
        // window's thread switch tasks, without which the next menu may close as soon as it opens.
        PostMessageW(window_, WM_NULL, 0, 0);
        DestroyMenu(menu);
        switch (chosen) {
            case kOpen: events_.push_back({ShellEvent::Kind::open}); break;
            case kStartAll: events_.push_back({ShellEvent::Kind::start_all}); break;
            case kStopAll: events_.push_back({ShellEvent::Kind::stop_all}); break;
            case kQuit: events_.push_back({ShellEvent::Kind::quit}); break;
            default: break;
        }
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kTrayMessage) {
            // The shell puts the mouse or balloon message in lparam. A double click also brings
            // button-up messages, so open can be queued more than once for it.
            switch (LOWORD(lparam)) {
                case WM_LBUTTONUP:
                case WM_LBUTTONDBLCLK: events_.push_back({ShellEvent::Kind::open}); break;
                case WM_RBUTTONUP:
                case WM_CONTEXTMENU: show_menu(); break;
                case NIN_BALLOONUSERCLICK:
                    events_.push_back({ShellEvent::Kind::notice_clicked, balloon_tag_});
                    break;
                default: break;
            }
            return 0;
        }
        // If registration failed the number is 0, which is also WM_NULL, the message show_menu
        // posts. The second test keeps that from passing for a new taskbar.
        if (message == taskbar_created_ && taskbar_created_ != 0) {
            // The new taskbar knows nothing of us: add the icon again.
            added_ = false;
            const std::string tooltip = tooltip_;
            // With added_ cleared, show_tray gets past its unchanged check and uses NIM_ADD rather
            // than NIM_MODIFY.
            show_tray(image_, tooltip, menu_);
            return 0;
        }
        return DefWindowProcW(window_, message, wparam, lparam);
    }

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            // CreateWindowExW has not returned yet, but handle already needs window_ for the
            // messages sent during creation.
            static_cast<Win32DesktopShell*>(create->lpCreateParams)->window_ = window;
        }
        auto* self = reinterpret_cast<Win32DesktopShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Some messages arrive before WM_NCCREATE, when no object is attached yet.
        if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        return self->handle(message, wparam, lparam);
    }

    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    std::vector<HICON> icons_;
    bool added_ = false;
    std::size_t image_ = 0;
    std::string tooltip_;
    TrayMenu menu_;
    std::uint64_t balloon_tag_ = 0;
    std::vector<ShellEvent> events_;
};

}  // namespace

std::unique_ptr<DesktopShell> make_desktop_shell(std::vector<TrayImage> images) {
    // The icons are built inside the constructor, so the images may go afterwards. A shell whose
    // window could not be created is still returned: show_tray then does nothing and has_tray
    // stays false.
    return std::make_unique<Win32DesktopShell>(images);
}
