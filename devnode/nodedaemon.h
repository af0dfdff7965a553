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
    void load();
    void init_message(const QString& step);
    void log_index();
    void log_verifying();
    void log_ready();
    void write_script();
    void operate();
    void on_signal(int signal_number);
    void on_stop_request();
    void shut_down_on_request();
    void shut_down(int exit_code, double delay_seconds);
    void log_flushing();
    void finish();
    void quit(int exit_code);

    CommandLine args_;
    QString datadir_;
    DevnodeConfig config_;
    bool flood_;
    qint64 start_height_;
    ConsoleLog log_;
    ChainSimulator chain_;
    PeerSimulator peers_;
    RpcMethods methods_;
    RpcServer server_;
    OutputScript script_;
    SignalRelay signals_;
    bool cookie_written_ = false;
    bool shutting_down_ = false;
    int exit_code_ = 0;
    double delay_ms_ = 0;
    QElapsedTimer shutdown_clock_;
    QTimer flush_timer_;
};
