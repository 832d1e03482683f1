// The program's App, wired to the real system. A file of its own so that tests, which build
// App from their own services, do not link the production engines.
#include "app/views/app.h"

App::App() : App(default_app_services(), system_view_services()) {}
