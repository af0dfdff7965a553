/*
 * Looks up the theme's two font families among the installed ones and registers substitutes just
 * for those missing.
 */
#include "ui/fontsetup.h"

#include "ui/theme.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void FontSetup::install_substitutes() {
    const QStringList families = QFontDatabase().families();
    const QString ui = QLatin1String(Theme::ui_family);
    // Qt matches family names without regard to case, so this test does too.
    if (!families.contains(ui, Qt::CaseInsensitive))
        QFont::insertSubstitutions(ui, Theme::ui_family_substitutes());
    const QString mono = QLatin1String(Theme::mono_family);
    if (!families.contains(mono, Qt::CaseInsensitive))
        QFont::insertSubstitutions(mono, Theme::mono_family_substitutes());
}
