#include "ui/synccard.h"

#include "ui/accessibility.h"
#include "ui/cardaccessible.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

SyncCard::SyncCard(const QString& title, QWidget* parent) : Card(parent) {
    Accessibility::install();
    setAccessibleName(title);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);

    status_dot = Theme::make_label(QStringLiteral("●"), "status_dot", Theme::sync_dot(), this);
    layout->addWidget(status_dot);

    status_label = Theme::make_label(QStringLiteral("—"), "status_label", Theme::sync_text(), this);
    layout->addWidget(status_label);

    layout->addStretch();
    set_compact(false);
}

void SyncCard::set_synced(bool synced, const QString& message) {
    set_dot(synced ? Theme::dot_synced : Theme::dot_syncing);

    QString text = synced ? QStringLiteral("Synced") : QStringLiteral("Syncing…");
    if (!message.isEmpty())
        text += QStringLiteral(" (") + message + QLatin1Char(')');
    set_text(text);
}

// The state in words, read from what the card shows: the dot says nothing a word does not.
QString SyncCard::spoken_state() const {
    const QString shown = status_label->text();
    if (shown.startsWith(QLatin1String("Synced")))
        return QStringLiteral("Synced");
    if (shown.startsWith(QLatin1String("Syncing")))
        return QStringLiteral("Syncing");
    return QStringLiteral("Unknown");
}

void SyncCard::set_compact(bool compact) {
    Card::set_compact(compact);
    status_label->setMinimumWidth(compact ? 0 : 80);
}

void SyncCard::set_idle() {
    set_dot(Theme::dot_idle);
    set_text(QStringLiteral("—"));
}

void SyncCard::set_text(const QString& text) {
    const QString before = spoken_state();
    status_label->setText(text);
    if (spoken_state() != before)
        CardAccessible::value_changed(this, before, spoken_state());
}

void SyncCard::set_dot(const Theme::Color& color) {
    // Restyling re-polishes the label; statuses arrive often and rarely change colour.
    const QString style = Theme::dot_style(color);
    if (status_dot->styleSheet() != style)
        status_dot->setStyleSheet(style);
}
