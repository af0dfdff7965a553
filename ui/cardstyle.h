#pragma once

#include <QString>

// The frame shared by the status and sync cards. The rule names the card's own class, so
// that it does not reach the labels inside.
inline QString card_style(const char* card_class) {
    return QStringLiteral("%1 { background-color: rgba(20, 20, 20, 0.6); border-radius: 12px; "
                          "border: 1px solid rgba(255, 255, 255, 0.1); padding: 14px; }")
        .arg(QLatin1String(card_class));
}
