#include "ui/displaysetup.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "common/underwine.h"
#endif

void DisplaySetup::before_application() {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Qt 5 rounds the display's factor to a whole number by default: 150 % drew the window
    // at 200 %, and 125 % kept the boxes at 100 % while the text grew to 125 %. Passed
    // through, text and sizes scale together by the display's own factor. Qt reads
    // QT_SCALE_FACTOR_ROUNDING_POLICY first, so a user's choice there still wins.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#ifdef Q_OS_WIN
    // Under wine Qt's default GDI font engine crashes the program as the window is built,
    // when the peers' emoji falls back to another font. A Windows desktop keeps its default.
    if (under_wine())
        qputenv("QT_QPA_PLATFORM", platform_under_wine(qgetenv("QT_QPA_PLATFORM")));
#endif
}

QByteArray DisplaySetup::platform_under_wine(const QByteArray& chosen) {
    const QByteArray freetype = QByteArrayLiteral("fontengine=freetype");
    if (chosen.isEmpty())
        return "windows:" + freetype;
    const int colon = chosen.indexOf(':');
    const QByteArray name = colon < 0 ? chosen : chosen.left(colon);
    if (name != "windows" || chosen.contains("fontengine="))
        return chosen;
    return chosen + (colon < 0 ? ':' : ',') + freetype;
}
