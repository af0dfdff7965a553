#pragma once

#include <QString>
#include <QStringList>

// The node's command-line style: "-name=value" options first, then positional words
// (the client's method and its parameters).
class CommandLine {
public:
    explicit CommandLine(const QStringList& arguments);

    QString datadir() const { return m_datadir; }
    // -1 when no -rpcport was given.
    int rpcport() const { return m_rpcport; }
    bool rpcport_invalid() const { return m_rpcport_invalid; }
    bool debug(const QString& category) const;
    QStringList positional() const { return m_positional; }

private:
    QString m_datadir = QStringLiteral(".");
    int m_rpcport = -1;
    bool m_rpcport_invalid = false;
    QStringList m_debug;
    QStringList m_positional;
};
