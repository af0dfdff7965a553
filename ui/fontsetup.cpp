#include "ui/fontsetup.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void FontSetup::install_substitutes() {
    const QStringList families = QFontDatabase().families();
    if (!families.contains(QStringLiteral("Segoe UI"), Qt::CaseInsensitive)) {
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                                   {QStringLiteral("Open Sans"), QStringLiteral("Noto Sans"),
                                    QStringLiteral("DejaVu Sans")});
    }
    if (!families.contains(QStringLiteral("Consolas"), Qt::CaseInsensitive)) {
        QFont::insertSubstitutions(QStringLiteral("Consolas"), {QStringLiteral("Inconsolata"),
                                                                QStringLiteral("DejaVu Sans Mono"),
                                                                QStringLiteral("Liberation Mono")});
    }
}
