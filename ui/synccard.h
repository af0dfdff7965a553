#pragma once

#include "ui/theme.h"

#include <QFrame>
#include <QString>

class QLabel;

// The node's sync state: a coloured dot and a short text.
class SyncCard : public QFrame {
    Q_OBJECT
public:
    explicit SyncCard(QWidget* parent = nullptr);
    // Less padding, for a window too low for the full layout.
    void set_compact(bool compact);

    void set_synced(bool synced, const QString& message = QString());
    // "Synced", "Syncing", or "Unknown" while it shows "—".
    QString spoken_state() const;
    // Nothing runs: the look before the first start.
    void set_idle();

private:
    void set_dot(const Theme::Color& color);
    void set_text(const QString& text);

    QLabel* status_dot;
    QLabel* status_label;
};
