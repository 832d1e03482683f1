// The application state behind the main window: built once before the first frame,
// then asked to draw every frame.
#pragma once

class App {
public:
    App();
    void update();
};
