// Folder choice through GTK's native chooser (the desktop portal where one runs). GTK is
// started on first use only, so a session without it never pays for it.
#include "platform/folder_picker.h"

#include <gtk/gtk.h>

#include "platform/posix/gui/gtk_start.h"

namespace {

void drain_events() {
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

std::optional<std::filesystem::path> pick_folder() {
    if (!gtk_ready()) return std::nullopt;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (dialog == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    // Let the dialog's window go away before the caller draws again.
    drain_events();
    return chosen;
}
