// GTK is started once, on first use, by whichever desktop service needs it first.
#pragma once

// True when GTK could be started (it needs a display).
bool gtk_ready();
