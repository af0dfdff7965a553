#pragma once

// Stands in installed look-alikes for the Windows fonts the dashboard names.
class FontSetup {
public:
    // Needs the application object; call before the application font is set.
    static void install_substitutes();
};
