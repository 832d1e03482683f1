#include "platform/posix/gui/gtk_start.h"

#include <gtk/gtk.h>

bool gtk_ready() {
    static const bool ready = [] {
        // GTK would otherwise switch the whole process to the user's locale, and with it
        // the decimal separator of every number we print.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}
