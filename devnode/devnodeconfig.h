#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// quarnel.conf of a data directory: "key=value" lines, "#" comment lines. Unknown keys are
// ignored; a known key with a value it can't take is dropped (its default applies) and
// listed in problems().
class DevnodeConfig {
public:
    static DevnodeConfig load(const QString& datadir);

    QString path() const { return path_; }
    bool found() const { return found_; }
    QStringList problems() const { return problems_; }

    bool has(const QString& key) const { return values_.contains(key); }
    QString text(const QString& key, const QString& fallback = QString()) const;
    // A command line split into its arguments, quotes honoured as QProcess::splitCommand does.
    QStringList arguments(const QString& key) const;
    double seconds(const QString& key, double fallback) const;
    qint64 count(const QString& key, qint64 fallback) const;
    bool flag(const QString& key) const { return count(key, 0) != 0; }
    // A raw JSON value such as 100, -1, "12" or 1.5; undefined when unset or "absent".
    QJsonValue literal(const QString& key) const;

private:
    void parse(const QByteArray& content);
    bool accept(const QString& key, const QString& value) const;

    QString path_;
    bool found_ = false;
    QHash<QString, QString> values_;
    QStringList problems_;
};
