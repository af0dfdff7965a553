#pragma once

#include <QString>
#include <QStringList>

// The node's command-line style: "-name=value" options first, then positional words
// (the client's method and its parameters).
class CommandLine {
public:
    explicit CommandLine(const QStringList& arguments);

    QString datadir() const { return datadir_; }
    // -1 when no -rpcport was given.
    int rpcport() const { return rpcport_; }
    bool rpcport_invalid() const { return rpcport_invalid_; }
    bool debug(const QString& category) const;
    QStringList positional() const { return positional_; }

private:
    QString datadir_ = QStringLiteral(".");
    int rpcport_ = -1;
    bool rpcport_invalid_ = false;
    QStringList debug_;
    QStringList positional_;
};
