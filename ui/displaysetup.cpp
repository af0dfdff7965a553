#include "ui/displaysetup.h"

#include <QApplication>

void DisplaySetup::before_application() {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Qt 5 rounds the display's factor to a whole number by default: 150 % drew the window
    // at 200 %, and 125 % kept the boxes at 100 % while the text grew to 125 %. Passed
    // through, text and sizes scale together by the display's own factor. Qt reads
    // QT_SCALE_FACTOR_ROUNDING_POLICY first, so a user's choice there still wins.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
