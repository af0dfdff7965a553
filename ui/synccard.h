#pragma once

#include "ui/card.h"
#include "ui/theme.h"

#include <QString>

class QLabel;

// The node's sync state: a coloured dot and a short text.
class SyncCard : public Card {
    Q_OBJECT
public:
    // The title is the card's name for a screen reader; the card shows none.
    explicit SyncCard(const QString& title = QStringLiteral("Sync Status"),
                      QWidget* parent = nullptr);
    void set_compact(bool compact) override;

    void set_synced(bool synced, const QString& message = QString());
    // "Synced", "Syncing", or "Unknown" while it shows "—".
    QString spoken_state() const;
    void set_idle() override; // the grey dot beside "—"

private:
    void set_dot(const Theme::Color& color);
    void set_text(const QString& text);

    QLabel* status_dot;
    QLabel* status_label;
};
