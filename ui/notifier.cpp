#include "ui/notifier.h"

#include "ui/settings.h"

#include <QTextBoundaryFinder>

Notifier::Notifier(const Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

// Read at each event, so a switch takes effect at once.
bool Notifier::enabled(Notice notice) const {
    switch (notice) {
    case Notice::NodeEnded:
        return settings_.notify_node_ended();
    case Notice::SyncFinished:
        return settings_.notify_sync_finished();
    case Notice::StopKilled:
        return settings_.notify_stop_killed();
    case Notice::ClosedToTray:
        break;
    }
    return true;
}

bool Notifier::post(Notice notice, const QString& title, const QString& text) {
    if (!enabled(notice))
        return false;
    const Notification n{notice, plain(title, max_title), plain(text, max_text)};
    if (sent_.size() >= history)
        sent_.removeFirst();
    sent_.append(n);
    emit posted(n);
    return true;
}

QString Notifier::plain(const QString& text, int max) {
    QString out = text;
    if (out.size() > max) {
        // The last whole character (a base with its marks, a surrogate pair) that leaves
        // room for the ellipsis.
        QTextBoundaryFinder cut(QTextBoundaryFinder::Grapheme, out);
        cut.setPosition(max - 1);
        if (!cut.isAtBoundary())
            cut.toPreviousBoundary();
        out = out.left(qMax(0, cut.position())) + QStringLiteral("…");
    }
    out.replace(QLatin1Char('<'), QChar(0x2039));
    out.replace(QLatin1Char('>'), QChar(0x203A));
    return out;
}
