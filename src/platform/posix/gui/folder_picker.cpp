// Folder choice through GTK's folder chooser, made modal to the program's window: GLFW's
// window is no GTK window, so the dialog is tied to it through X11 as a transient of it.
// GTK is started on first use only, so a session without it never pays for it.
#include "platform/folder_picker.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/posix/gui/gtk_start.h"

namespace {

std::uintptr_t g_parent = 0;

void drain_events() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// Keeps the dialog above the program's window and lets the window manager treat it as the
// window's dialog. Without an X11 display the dialog stands on its own.
void tie_to_parent(GtkWidget* dialog) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (g_parent == 0 || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(g_parent));
    if (parent == nullptr) return;
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    g_object_unref(parent);
#else
    (void)dialog;
#endif
}

}  // namespace

void set_dialog_parent(std::uintptr_t native_window) { g_parent = native_window; }

std::optional<std::filesystem::path> pick_folder() {
    if (!gtk_ready()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
                                                    g_dgettext("gtk30", "_Select"), GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return std::nullopt;
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    tie_to_parent(dialog);
    std::optional<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // Let the dialog's window go away before the caller draws again.
    drain_events();
    return chosen;
}
