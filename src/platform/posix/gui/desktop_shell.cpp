// The Linux desktop: the tray icon as a StatusNotifierItem (libayatana-appindicator), shown
// only while a tray host's watcher is on the session bus, and notifications through
// org.freedesktop.Notifications over GDBus. Without a session bus or display the shell
// shows nothing and says nothing.
#include "platform/desktop_shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <array>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/posix/gui/gtk_start.h"

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr int kNotifyTimeoutMs = 5000;

// Names both the file write_icons saves and the icon the indicator looks up in that folder, so
// both sides have to use it. Index 2 gives "ostrivo-tray-2".
std::string icon_name(std::size_t index) { return "ostrivo-tray-" + std::to_string(index); }

// What the callbacks reach; they hold it weakly, since a reply may come after the shell
// is gone.
struct ShellState {
    // Callbacks append here in order of arrival; poll() takes the whole list and leaves it empty.
    std::vector<ShellEvent> events;
    std::map<guint32, std::uint64_t> sent;  // notification id -> tag
};

// Allocated for each Notify call and freed by on_notified, whether the call succeeded or not.
struct PendingNotice {
    std::weak_ptr<ShellState> state;
    std::uint64_t tag;
};

// The constructor only subscribes and writes the icons; the indicator is built later, when
// on_watcher reports a tray host. Callbacks run from the main context that poll() turns, so
// without regular polling no tray appears and no event arrives. What show_tray receives before
// then is stored and used when the indicator is made.
class PosixDesktopShell final : public DesktopShell {
public:
    explicit PosixDesktopShell(std::vector<TrayImage> images) : state_(std::make_shared<ShellState>()) {
        // With no session bus the pointer stays null and nothing else is set up: has_tray() is
        // false and notify() returns an error.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ == nullptr) return;
        // Subscribed before the display and icon checks, so clicks on notifications are reported
        // even where no tray can be shown.
        action_subscription_ = g_dbus_connection_signal_subscribe(
            bus_, nullptr, kNotifyName, "ActionInvoked", kNotifyPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &PosixDesktopShell::on_action, this, nullptr);
        // The menu is GTK's, so the icon needs a display as well as a tray host.
        if (!gtk_ready() || !write_icons(images)) return;
        // The answer comes through the main context, so the tray is not there yet when the
        // constructor returns.
        watch_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &PosixDesktopShell::on_watcher, &PosixDesktopShell::on_no_watcher,
                                                this, nullptr);
    }

    ~PosixDesktopShell() override {
        // The watch and the signal subscription hold a plain pointer to this object, so both must
        // end before it is gone. The watch goes first, which keeps on_watcher from building an
        // indicator during the teardown.
        if (watch_ != 0) g_bus_unwatch_name(watch_);
        if (indicator_ != nullptr) {
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator_);
        }
        if (menu_ != nullptr) {
            gtk_widget_destroy(menu_);
            // Destroying the widget does not give up the reference taken in make_indicator; this
            // does.
            g_object_unref(menu_);
        }
        if (bus_ != nullptr) {
            if (action_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, action_subscription_);
            // The indicator's unregistration and our last calls leave before the program ends.
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        std::error_code ec;
        // The path is empty if no folder was made. With an error code passed in, a failed removal
        // is ignored and does not throw out of the destructor.
        if (!icon_dir_.empty()) std::filesystem::remove_all(icon_dir_, ec);
    }

    void show_tray(std::size_t image, const std::string& tooltip, const TrayMenu& menu) override {
        // Stored even without an indicator, because make_indicator starts from these values.
        image_ = image;
        tooltip_ = tooltip;
        if (menu.open != menu_texts_.open || menu.start_all != menu_texts_.start_all ||
            menu.stop_all != menu_texts_.stop_all || menu.quit != menu_texts_.quit) {
            menu_texts_ = menu;
            if (menu_ != nullptr) label_menu();
        }
        if (indicator_ == nullptr) return;
        const std::string name = icon_name(image_);
        // Compared with what is shown now, so repeated calls with the same image and tooltip cost
        // no update.
        if (name != shown_icon_ || tooltip_ != shown_tooltip_) {
            app_indicator_set_icon_full(indicator_, name.c_str(), tooltip_.c_str());
            app_indicator_set_title(indicator_, tooltip_.c_str());
            shown_icon_ = name;
            shown_tooltip_ = tooltip_;
        }
    }

    // Success means that the request was handed to the bus, not that a notification appeared: a
    // failed reply is dropped in on_notified.
    std::expected<void, std::string> notify(const ShellNotice& notice) override {
        if (bus_ == nullptr) return std::unexpected(std::string("no session bus"));
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        // "default" is the click on the notification itself.
        g_variant_builder_add(&actions, "s", "default");
        // Actions are listed in pairs of key and label, so this is the label of "default".
        g_variant_builder_add(&actions, "s", menu_texts_.open.c_str());
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        // In the notification specification 2 is critical and 1 is normal. The value has to be a
        // byte.
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(notice.error ? 2 : 1));
        const std::string icon = icon_dir_.empty() ? std::string() : (icon_dir_ / (icon_name(0) + ".png")).string();
        // The 0 asks for a new notification and replaces none, and -1 leaves the display time to
        // the service. Building the tuple uses up both builders, and the call takes over the
        // floating result, so nothing is freed here.
        GVariant* args = g_variant_new("(susssasa{sv}i)", "Ostrivo", 0u, icon.c_str(), notice.title.c_str(),
                                       notice.body.c_str(), &actions, &hints, -1);
        // Asynchronous, so a notification service that hangs never stops the window.
        g_dbus_connection_call(bus_, kNotifyName, kNotifyPath, kNotifyName, "Notify", args, G_VARIANT_TYPE("(u)"),
                               G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &PosixDesktopShell::on_notified,
                               new PendingNotice{state_, notice.tag});
        return {};
    }

    std::vector<ShellEvent> poll() override {
        // FALSE keeps each turn from blocking: the loop handles what is ready and stops. It turns
        // the default context, so GTK's own events are handled here too.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return std::exchange(state_->events, {});
    }

    // The indicator is kept after a tray host leaves, so its existence alone does not prove that
    // an icon can be seen.
    bool has_tray() const override { return indicator_ != nullptr && watcher_present_; }

private:
    // Stops at the first failure, and the constructor then sets up no tray.
    bool write_icons(const std::vector<TrayImage>& images) {
        gchar* dir = g_dir_make_tmp("ostrivo-tray-XXXXXX", nullptr);
        if (dir == nullptr) return false;
        // Stored before any image is written, so the destructor also removes a folder that was
        // only partly filled.
        icon_dir_ = dir;
        g_free(dir);
        for (std::size_t i = 0; i < images.size(); ++i) {
            const TrayImage& image = images[i];
            // Four bytes per pixel: a 16 by 16 image must hold exactly 1024. The pixbuf is given
            // no buffer length, so a shorter one would be read past its end.
            if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
                return false;
            // The pixbuf borrows the pixels without copying them, so it is released while the
            // image still exists.
            GdkPixbuf* pixbuf =
                gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                         image.width * 4, nullptr, nullptr);
            const std::string path = (icon_dir_ / (icon_name(i) + ".png")).string();
            const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
            g_object_unref(pixbuf);
            if (!saved) return false;
        }
        return true;
    }

    void make_indicator() {
        // on_watcher calls this each time a tray host appears; only the first call builds
        // anything.
        if (indicator_ != nullptr) return;
        menu_ = gtk_menu_new();
        // Turns the new menu's floating reference into one that this object owns until the
        // destructor.
        g_object_ref_sink(menu_);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            items_[i] = gtk_menu_item_new_with_label("");
            // The position in items_ is kept on the item, which lets a single handler serve the
            // whole menu.
            g_object_set_data(G_OBJECT(items_[i]), "ostrivo-kind", GINT_TO_POINTER(static_cast<int>(i)));
            g_signal_connect(items_[i], "activate", G_CALLBACK(&PosixDesktopShell::on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), items_[i]);
        }
        label_menu();
        gtk_widget_show_all(menu_);
        const std::string name = icon_name(image_);
        indicator_ = app_indicator_new_with_path("ostrivo", name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 icon_dir_.c_str());
        app_indicator_set_icon_full(indicator_, name.c_str(), tooltip_.c_str());
        app_indicator_set_title(indicator_, tooltip_.c_str());
        shown_icon_ = name;
        shown_tooltip_ = tooltip_;
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    }

    void label_menu() {
        // The order must match the kinds in on_item: the label at position 2 and the event at
        // position 2 both mean stop_all.
        const std::array<const std::string*, 4> labels = {&menu_texts_.open, &menu_texts_.start_all,
                                                          &menu_texts_.stop_all, &menu_texts_.quit};
        for (std::size_t i = 0; i < items_.size(); ++i)
            gtk_menu_item_set_label(GTK_MENU_ITEM(items_[i]), labels[i]->c_str());
    }

    static void on_item(GtkMenuItem* item, gpointer self) {
        const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "ostrivo-kind"));
        static constexpr std::array<ShellEvent::Kind, 4> kinds = {ShellEvent::Kind::open, ShellEvent::Kind::start_all,
                                                                  ShellEvent::Kind::stop_all, ShellEvent::Kind::quit};
        static_cast<PosixDesktopShell*>(self)->state_->events.push_back({kinds[static_cast<std::size_t>(index)]});
    }

    static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* shell = static_cast<PosixDesktopShell*>(self);
        shell->watcher_present_ = true;
        // The indicator registers itself again whenever a watcher comes back.
        shell->make_indicator();
    }

    static void on_no_watcher(GDBusConnection*, const gchar*, gpointer self) {
        // The indicator and its menu stay, ready for the next tray host.
        static_cast<PosixDesktopShell*>(self)->watcher_present_ = false;
    }

    static void on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingNotice> pending(static_cast<PendingNotice*>(data));
        // The finish call is needed even when the result is unwanted. It returns null on an error
        // or a timeout, and then no id is recorded.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        if (reply == nullptr) return;
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        // Clicks name only the id the service chose, so the tag is filed under it. If the reply is
        // id 17 for tag 5, a later click on 17 is reported with tag 5.
        if (auto state = pending->state.lock()) state->sent[id] = pending->tag;
    }

    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
        // Checked first because g_variant_get requires the value to fit its format string.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        // The & borrows the string from parameters, so it must not be freed.
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto& state = *static_cast<PosixDesktopShell*>(self)->state_;
        const auto sent = state.sent.find(id);
        if (sent == state.sent.end()) return;  // another program's notification
        state.events.push_back({ShellEvent::Kind::notice_clicked, sent->second});
    }

    std::shared_ptr<ShellState> state_;
    GDBusConnection* bus_ = nullptr;
    guint action_subscription_ = 0;
    guint watch_ = 0;
    bool watcher_present_ = false;
    std::filesystem::path icon_dir_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::array<GtkWidget*, 4> items_{};
    TrayMenu menu_texts_;
    std::size_t image_ = 0;
    std::string tooltip_;
    std::string shown_icon_;
    std::string shown_tooltip_;
};

}  // namespace

// The pixels are needed only during construction; from then on the tray uses the saved PNG files.
std::unique_ptr<DesktopShell> make_desktop_shell(std::vector<TrayImage> images) {
    return std::make_unique<PosixDesktopShell>(std::move(images));
}
