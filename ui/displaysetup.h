#pragma once

// How the dashboard follows the display's scaling. The program, and every test that lays
// the window out as the program does, calls this before the application object exists.
class DisplaySetup {
public:
    static void before_application();
};
