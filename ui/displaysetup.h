#pragma once

#include <QByteArray>

// How the dashboard follows the display's scaling, and which font engine draws its text. The
// program, and every test that lays the window out as the program does, calls this before
// the application object exists.
class DisplaySetup {
public:
    static void before_application();

    // The QT_QPA_PLATFORM to use under wine, given the one set (empty when unset): Qt's
    // Windows platform with its FreeType engine, unless another platform or an engine was
    // chosen.
    static QByteArray platform_under_wine(const QByteArray& chosen);
};
