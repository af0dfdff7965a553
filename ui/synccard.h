#pragma once

#include "ui/card.h"
#include "ui/theme.h"

#include <QString>

class QLabel;
class ThinBar;

// The node's state on one line: a coloured dot, a short text, and under it a thin bar when
// the text has a percent. A screen reader reads the text, with the blocks and headers where
// they are known; it hears a change of state ("Starting…" to "Syncing…"), not each new
// percent or step.
class SyncCard : public Card {
    Q_OBJECT
public:
    // The title is the card's name for a screen reader; the card shows none.
    explicit SyncCard(const QString& title = QStringLiteral("Sync Status"),
                      QWidget* parent = nullptr);
    void set_compact(bool compact) override;

    void set_idle() override; // the grey dot beside "—"
    // Amber "Starting…", then "Starting… Loading block index"; a step's percent shows on the
    // bar and in the text.
    void set_starting(const QString& step = QString(), int percent = -1);
    void set_stopping(); // amber "Stopping…"
    // Green "Synced", or red "Syncing…" with the node's progress (0 to 1, -1 unknown) in the
    // text and on the bar, and a rough time left. blocks: "812,320 of 812,790 blocks", for
    // the tooltip and a screen reader; may be empty.
    void set_sync(bool synced, double progress = -1, const QString& left = QString(),
                  const QString& blocks = QString());

    QString text() const;         // as shown
    QString spoken_value() const; // as a screen reader reads it
    // The first word of what it shows: "Synced", "Syncing", "Starting", "Stopping", or
    // "Unknown" while it shows "—". A change of it is announced.
    QString spoken_state() const;
    // The bar's share, -1 while it is hidden.
    double bar_share() const;

    // "87.4 %": one decimal, never rounded up, so a node short of its tip never reads 100 %.
    static QString percent_text(double progress);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_state(const Theme::Color& dot, const QString& text, double bar = -1,
                    const QString& detail = QString());
    void place_bar();

    QLabel* status_dot;
    QLabel* status_label;
    ThinBar* bar_;
    QString detail_; // the blocks, for the tooltip and a screen reader
};
