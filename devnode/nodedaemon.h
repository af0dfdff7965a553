#pragma once

#include "chainsimulator.h"
#include "commandline.h"
#include "consolelog.h"
#include "devnodeconfig.h"
#include "outputscript.h"
#include "peersimulator.h"
#include "rpcmethods.h"
#include "rpcserver.h"
#include "signalrelay.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The development node's daemon: start-up, scripted output, the simulated chain and peers
// behind the RPC server, and the shutdown on a signal or by itself.
class NodeDaemon : public QObject {
    Q_OBJECT

public:
    explicit NodeDaemon(const CommandLine& args, QObject* parent = nullptr);

    // Runs the start-up; false when the node can't run (the caller exits with 1).
    bool start();

private:
    bool bind_rpc();
    void log_loading();
    void write_script();
    void operate();
    void on_signal(int signal_number);
    void shut_down(int exit_code, double delay_seconds);
    void log_flushing();
    void finish();
    void quit(int exit_code);

    CommandLine m_args;
    QString m_datadir;
    DevnodeConfig m_config;
    bool m_flood;
    qint64 m_start_height;
    ConsoleLog m_log;
    ChainSimulator m_chain;
    PeerSimulator m_peers;
    RpcMethods m_methods;
    RpcServer m_server;
    OutputScript m_script;
    SignalRelay m_signals;
    bool m_cookie_written = false;
    bool m_shutting_down = false;
    int m_exit_code = 0;
    double m_delay_ms = 0;
    QElapsedTimer m_shutdown_clock;
    QTimer m_flush_timer;
};
