#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class Settings;

// What the dashboard tells the desktop about. The first three each have a setting.
enum class Notice { NodeEnded, SyncFinished, StopKilled, ClosedToTray };

struct Notification {
    Notice notice;
    QString title;
    QString text;
};

// Where every notification goes out: each is checked against its setting, made plain and
// short, kept in a short history and handed on through posted(), which the tray icon shows.
class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr int max_title = 80;
    static constexpr int max_text = 240;
    static constexpr int history = 32;

    explicit Notifier(const Settings& settings, QObject* parent = nullptr);

    // False when its setting is off, and nothing goes out.
    bool post(Notice notice, const QString& title, const QString& text);
    bool enabled(Notice notice) const;
    // What went out, oldest first: the newest `history` of them.
    const QVector<Notification>& sent() const { return sent_; }

    // At most max characters, cut on a character's boundary with "…", and never read as
    // markup: some notification servers take the text as such, so "<" and ">" become "‹"
    // and "›".
    static QString plain(const QString& text, int max);

signals:
    void posted(const Notification& notification);

private:
    const Settings& settings_;
    QVector<Notification> sent_;
};
