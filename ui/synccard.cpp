/*
 * Shows a sync state as a coloured dot, a short text and, when the progress is known, a thin bar.
 * The setters only compose the text and pass it to show_state, which updates dot, bar, tooltip and
 * label together. The state is not stored: spoken_state reads it back from the first word of the
 * text, so a reworded text must be changed there too.
 */
#include "ui/synccard.h"

#include "ui/accessibility.h"
#include "ui/cardaccessible.h"
#include "ui/theme.h"
#include "ui/thinbar.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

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
    // Over the card's bottom padding, outside the layout: showing it moves nothing.
    bar_ = new ThinBar(this);
    bar_->setObjectName(QStringLiteral("sync_bar"));
    bar_->hide();
    // Needs the layout, the label and the bar, so it comes after all of them.
    set_compact(false);
}

QString SyncCard::percent_text(double progress) {
    // Rounds down, so 0.99996 reads "99.9 %" and not "100.0 %" before the end. The tiny addition
    // keeps a product that lands just under a whole tenth from losing that tenth.
    const double tenths = std::floor(progress * 1000 + 1e-9);
    return QString::number(tenths / 10, 'f', 1) + QStringLiteral(" %");
}

void SyncCard::set_idle() {
    show_state(Theme::dot_idle, QStringLiteral("—"));
}

void SyncCard::set_starting(const QString& step, int percent) {
    QString text = QStringLiteral("Starting…");
    if (!step.isEmpty())
        text += QLatin1Char(' ') + step;
    if (!step.isEmpty() && percent >= 0)
        text += QStringLiteral(" %1 %").arg(percent);
    // A percent counts only beside a named step: 40 fills the bar to 0.4, while -1 hides it.
    show_state(Theme::dot_busy, text, !step.isEmpty() && percent >= 0 ? percent / 100.0 : -1);
}

void SyncCard::set_stopping() {
    show_state(Theme::dot_busy, QStringLiteral("Stopping…"));
}

void SyncCard::set_sync(bool synced, double progress, const QString& left, const QString& blocks) {
    if (synced) {
        show_state(Theme::dot_synced, QStringLiteral("Synced"), -1, blocks);
        return;
    }
    QString text = QStringLiteral("Syncing…");
    if (progress >= 0) {
        text += QLatin1Char(' ') + percent_text(progress);
        if (!left.isEmpty())
            text += QStringLiteral(", ") + left;
    }
    // A negative progress means unknown: it adds no percent above and hides the bar here.
    show_state(Theme::dot_syncing, text, progress, blocks);
}

QString SyncCard::text() const {
    return status_label->text();
}

QString SyncCard::spoken_value() const {
    return detail_.isEmpty() ? text() : text() + QStringLiteral(", ") + detail_;
}

QString SyncCard::spoken_state() const {
    const QString shown = text();
    for (const char* word : {"Synced", "Syncing", "Starting", "Stopping"})
        if (shown.startsWith(QLatin1String(word)))
            return QLatin1String(word);
    return QStringLiteral("Unknown");
}

double SyncCard::bar_share() const {
    // isHidden() tells of the bar's own flag, so the share is right even while the window is not
    // shown.
    return bar_->isHidden() ? -1 : bar_->share();
}

void SyncCard::show_state(const Theme::Color& dot, const QString& text, double bar,
                          const QString& detail) {
    // Restyling re-polishes the label; statuses arrive often and rarely change colour.
    const QString style = Theme::dot_style(dot);
    if (status_dot->styleSheet() != style)
        status_dot->setStyleSheet(style);

    if (bar >= 0)
        bar_->set_share(bar, dot);
    bar_->setVisible(bar >= 0);

    detail_ = detail;
    setToolTip(detail);
    // Both are read before setText, since the label holds the only record of the old state.
    const QString before_state = spoken_state();
    const QString before = status_label->text();
    status_label->setText(text);
    // Once per change of state: a new percent or step is read when asked for, not spoken.
    if (spoken_state() != before_state)
        CardAccessible::value_changed(this, before, text);
}

void SyncCard::set_compact(bool compact) {
    Card::set_compact(compact);
    status_label->setMinimumWidth(compact ? 0 : 80);
    // The margins can change without a resize, so the bar is placed again here, after the base
    // class has run.
    place_bar();
}

void SyncCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    place_bar();
}

// Under the text, across the layout's width, in the bottom margin; never on the border: the
// compact layout's margin alone is too low for the bar and a gap.
void SyncCard::place_bar() {
    const QMargins m = layout()->contentsMargins();
    const int h = Theme::progress_bar_height;
    const int lowest = height() - Theme::card_border - Theme::progress_bar_gap - h;
    // The smaller y, the higher place, wins. With a bottom margin of 10 the bar is centred in it,
    // at height - 7; with 4 that would be height - 4, so lowest holds it at height - 6.
    const int y = std::min(height() - m.bottom() / 2 - (h + 1) / 2, lowest);
    bar_->setGeometry(m.left(), y, width() - m.left() - m.right(), h);
}
