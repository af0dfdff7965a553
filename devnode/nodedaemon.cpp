#include "nodedaemon.h"

#include "chainformat.h"
#include "childspawner.h"
#include "cookiefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <csignal>

namespace {

QStringList debug_categories(const CommandLine& args) {
    return args.debug(QStringLiteral("net")) ? QStringList{QStringLiteral("net")} : QStringList();
}

int to_ms(double seconds) {
    return static_cast<int>(std::lround(std::min(seconds, 86400.0 * 7) * 1000.0));
}

} // namespace

NodeDaemon::NodeDaemon(const CommandLine& args, QObject* parent)
    : QObject(parent), m_args(args), m_datadir(QDir(args.datadir()).absolutePath()),
      m_config(DevnodeConfig::load(m_datadir)),
      m_flood(m_config.count(QStringLiteral("flood_lines"), 0) > 0),
      m_start_height(m_config.count(QStringLiteral("start_height"), 812000)),
      // A flood makes the whole output reproducible: no time stamps anywhere.
      m_log(!m_flood, debug_categories(args), m_config.flag(QStringLiteral("silent"))),
      m_chain(m_log, m_start_height,
              m_start_height + (m_flood ? m_config.count(QStringLiteral("flood_lines"), 0)
                                        : m_config.count(QStringLiteral("headers_ahead"), 2400))),
      m_peers(m_log, m_chain), m_methods(m_config, m_datadir, m_chain, m_peers),
      m_server(m_methods), m_script(m_log, m_config, m_datadir, m_start_height) {
    connect(&m_signals, &SignalRelay::received, this, &NodeDaemon::on_signal);
    m_flush_timer.setInterval(500);
    connect(&m_flush_timer, &QTimer::timeout, this, &NodeDaemon::log_flushing);
}

bool NodeDaemon::start() {
    m_log.line(QStringLiteral("Vedivuzo version v1.4.2"));
    if (!QFileInfo(m_datadir).isDir()) {
        m_log.line(QStringLiteral("Error: Specified data directory \"%1\" does not exist.")
                       .arg(m_args.datadir()));
        return false;
    }
    m_log.line(QStringLiteral("Using data directory %1").arg(m_datadir));
    if (m_config.found()) {
        m_log.line(QStringLiteral("Config file: %1").arg(m_config.path()));
        m_log.line(QStringLiteral("Using config file %1").arg(m_config.path()));
    } else {
        m_log.line(QStringLiteral("Config file: %1 (not found, skipping)").arg(m_config.path()));
    }
    for (const QString& problem : m_config.problems())
        m_log.line(QStringLiteral("Warning: quarnel.conf %1").arg(problem));
    m_log.line(QStringLiteral("Using at most 125 automatic connections (1024 file descriptors "
                              "available)"));
    m_log.line(QStringLiteral("Using 16 MiB out of 16 MiB requested for signature cache, able "
                              "to store 524288 elements"));
    m_log.line(QStringLiteral("Script verification uses 3 additional threads"));
    m_log.line(QStringLiteral("scheduler thread start"));
    if (!bind_rpc())
        return false;
    log_loading();
    QTimer::singleShot(0, this, &NodeDaemon::write_script);
    return true;
}

bool NodeDaemon::bind_rpc() {
    const int port = m_args.rpcport() > 0
                         ? m_args.rpcport()
                         : static_cast<int>(m_config.count(QStringLiteral("rpcport"), 25173));
    m_log.line(QStringLiteral("Binding RPC on address 127.0.0.1 port %1").arg(port));
    QString error;
    if (!m_server.listen(static_cast<quint16>(port), &error)) {
        m_log.line(QStringLiteral("Error: Unable to bind to 127.0.0.1:%1 on this computer "
                                  "(%2). Vedivuzo is probably already running.")
                       .arg(port)
                       .arg(error));
        m_log.line(QStringLiteral("Shutdown: In progress..."));
        m_log.line(QStringLiteral("Shutdown: done"));
        return false;
    }
    const QByteArray credentials = CookieFile::create(m_datadir, &error);
    if (credentials.isEmpty()) {
        m_log.line(QStringLiteral("Error: Unable to write the RPC authentication cookie %1 (%2)")
                       .arg(CookieFile::path(m_datadir), error));
        return false;
    }
    m_cookie_written = true;
    m_server.set_credentials(credentials);
    m_server.set_delay(m_config.seconds(QStringLiteral("rpc_delay"), 0));
    m_log.line(
        QStringLiteral("Generated RPC authentication cookie %1").arg(CookieFile::path(m_datadir)));
    m_log.line(QStringLiteral("Starting HTTP server with 4 worker threads"));
    m_log.line(QStringLiteral("Bound to 127.0.0.1:%1").arg(port));
    return true;
}

void NodeDaemon::log_loading() {
    const qint64 blocks = m_chain.blocks();
    m_log.line(QStringLiteral("init message: Loading block index…"));
    m_log.line(QStringLiteral("Opening LevelDB in %1").arg(m_datadir + "/blocks/index"));
    m_log.line(QStringLiteral("Opened LevelDB successfully"));
    // The best chain is printed without "height=", which only tip updates carry.
    m_log.line(QStringLiteral("Loaded best chain: hashBestChain=%1 date=%2 progress=%3")
                   .arg(ChainFormat::block_hash(blocks), ChainFormat::block_date(blocks),
                        ChainFormat::progress_text(blocks, m_chain.headers())));
    m_log.line(QStringLiteral("init message: Verifying blocks…"));
    m_log.line(QStringLiteral("Verifying last 6 blocks at level 3"));
    m_log.line(QStringLiteral("No coin database inconsistencies in last 6 blocks (%1 "
                              "transactions)")
                   .arg(ChainFormat::tx_count(blocks) - ChainFormat::tx_count(blocks - 6)));
    m_log.line(QStringLiteral("nBestHeight = %1").arg(blocks));
    m_log.line(QStringLiteral("init message: Starting network threads…"));
    m_log.line(QStringLiteral("net thread start"));
    m_log.line(QStringLiteral("init message: Done loading"));
}

void NodeDaemon::write_script() {
    if (m_shutting_down)
        return;
    if (m_script.write_next()) {
        QTimer::singleShot(0, this, &NodeDaemon::write_script);
        return;
    }
    operate();
}

void NodeDaemon::operate() {
    if (m_config.has(QStringLiteral("spawn"))) {
        QString error;
        const long long pid =
            ChildSpawner::spawn(m_config.arguments(QStringLiteral("spawn")), &error);
        if (pid > 0)
            m_log.line(QStringLiteral("Started child process %1").arg(pid));
        else
            m_log.line(QStringLiteral("Warning: cannot start spawn command (%1)").arg(error));
    }
    if (m_flood) {
        m_chain.jump_to(m_script.flood_last());
        if (m_config.flag(QStringLiteral("flood_exit"))) {
            quit(0);
            return;
        }
        m_peers.start(PeerSimulator::Mode::Silent);
    } else {
        if (m_config.text(QStringLiteral("peers"), QStringLiteral("simulated")) ==
            QLatin1String("simulated"))
            m_peers.start(PeerSimulator::Mode::Live);
        m_chain.start(m_config.seconds(QStringLiteral("catchup_seconds"), 60),
                      m_config.seconds(QStringLiteral("block_interval"), 4));
    }
    if (m_config.has(QStringLiteral("exit_after"))) {
        QTimer::singleShot(to_ms(m_config.seconds(QStringLiteral("exit_after"), 0)), this, [this] {
            if (m_shutting_down)
                return;
            m_log.line(QStringLiteral("Shutdown: requested by exit_after"));
            shut_down(static_cast<int>(m_config.count(QStringLiteral("exit_code"), 0)), 0);
        });
    }
}

void NodeDaemon::on_signal(int signal_number) {
    if (m_shutting_down)
        return;
    if (signal_number == SIGTERM && m_config.flag(QStringLiteral("ignore_term"))) {
        m_log.line(QStringLiteral("Received SIGTERM, ignoring"));
        return;
    }
    shut_down(static_cast<int>(m_config.count(QStringLiteral("term_exit_code"), 0)),
              m_config.seconds(QStringLiteral("term_delay"), 0));
}

void NodeDaemon::shut_down(int exit_code, double delay_seconds) {
    m_shutting_down = true;
    m_exit_code = exit_code;
    m_chain.stop();
    m_peers.stop();
    m_log.line(QStringLiteral("Shutdown: In progress..."));
    m_log.line(QStringLiteral("Stopping HTTP server"));
    m_server.close();
    m_log.line(QStringLiteral("Stopped HTTP server"));
    m_log.line(QStringLiteral("net thread exit"));
    m_log.line(QStringLiteral("scheduler thread exit"));
    if (delay_seconds <= 0) {
        finish();
        return;
    }
    m_delay_ms = to_ms(delay_seconds);
    m_shutdown_clock.start();
    log_flushing();
    m_flush_timer.start();
    QTimer::singleShot(static_cast<int>(m_delay_ms), this, &NodeDaemon::finish);
}

void NodeDaemon::log_flushing() {
    const double share = std::min(1.0, m_shutdown_clock.elapsed() / std::max(1.0, m_delay_ms));
    m_log.line(QStringLiteral("Shutdown: flushing… coins cache to disk (%1%)")
                   .arg(static_cast<int>(share * 100)));
}

void NodeDaemon::finish() {
    m_flush_timer.stop();
    m_log.line(QStringLiteral("Shutdown: done"));
    quit(m_exit_code);
}

void NodeDaemon::quit(int exit_code) {
    m_shutting_down = true;
    if (m_cookie_written)
        CookieFile::remove(m_datadir);
    m_cookie_written = false;
    QCoreApplication::exit(exit_code);
}
