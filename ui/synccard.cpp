#include "ui/synccard.h"

#include "ui/cardstyle.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>

namespace {
QString dot_style(const char* color) {
    return QStringLiteral("color: %1;").arg(QLatin1String(color));
}
} // namespace

SyncCard::SyncCard(QWidget* parent) : QFrame(parent) {
    setStyleSheet(card_style("SyncCard"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);

    status_dot = new QLabel(QStringLiteral("●"), this);
    status_dot->setObjectName(QStringLiteral("status_dot"));
    status_dot->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Normal));
    status_dot->setStyleSheet(dot_style("#6B7280"));
    layout->addWidget(status_dot);

    status_label = new QLabel(QStringLiteral("—"), this);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setTextFormat(Qt::PlainText);
    status_label->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::DemiBold));
    status_label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    status_label->setMinimumWidth(80);
    layout->addWidget(status_label);

    layout->addStretch();
}

void SyncCard::set_synced(bool synced, const QString& message) {
    // Restyling re-polishes the label; statuses arrive often and rarely change colour.
    const QString style = dot_style(synced ? "#4ADE80" : "#F87171");
    if (status_dot->styleSheet() != style)
        status_dot->setStyleSheet(style);

    QString text = synced ? QStringLiteral("Synced") : QStringLiteral("Syncing…");
    if (!message.isEmpty())
        text += QStringLiteral(" (") + message + QLatin1Char(')');
    status_label->setText(text);
}
