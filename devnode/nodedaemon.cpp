/*
 * Runs the simulated node from start-up to exit on the Qt event loop. start logs the opening
 * lines, opens the RPC port and hands over to load, which steps through the loading messages;
 * write_script then emits the scripted output one piece per loop turn, and operate sets the chain
 * and peers going. A signal, an RPC stop or exit_after leads to shut_down, then finish and quit.
 * shutting_down_ is the shared guard: single-shot timers already queued aren't cancelled, so the
 * start-up callbacks test it before acting.
 */
#include "nodedaemon.h"

#include "chainformat.h"
#include "childspawner.h"
#include "cookiefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <csignal>
#include <functional>

namespace {

QStringList debug_categories(const CommandLine& args) {
    return args.debug(QStringLiteral("net")) ? QStringList{QStringLiteral("net")} : QStringList();
}

// The cap of seven days is 604,800,000 ms, which fits an int; an uncapped setting could overflow
// it. 1.5 gives 1500, and anything under half a millisecond gives 0.
int to_ms(double seconds) {
    return static_cast<int>(std::lround(std::min(seconds, 86400.0 * 7) * 1000.0));
}

} // namespace

// Members are built in the order the header declares them, and later ones lean on earlier ones:
// config_ needs datadir_, flood_ and start_height_ read config_, and peers_ keeps references to
// log_ and chain_. The chain's third argument adds headers_ahead to the start height, 812000 +
// 2400 = 814400 by default; a flood adds flood_lines instead.
NodeDaemon::NodeDaemon(const CommandLine& args, QObject* parent)
    : QObject(parent), args_(args), datadir_(QDir(args.datadir()).absolutePath()),
      config_(DevnodeConfig::load(datadir_)),
      flood_(config_.count(QStringLiteral("flood_lines"), 0) > 0),
      start_height_(config_.count(QStringLiteral("start_height"), 812000)),
      // A flood makes the whole output reproducible: no time stamps anywhere.
      log_(!flood_, debug_categories(args), config_.flag(QStringLiteral("silent"))),
      chain_(log_, start_height_,
             start_height_ + (flood_ ? config_.count(QStringLiteral("flood_lines"), 0)
                                     : config_.count(QStringLiteral("headers_ahead"), 2400))),
      peers_(log_, chain_), methods_(config_, datadir_, chain_, peers_), server_(methods_),
      script_(log_, config_, datadir_, start_height_) {
    connect(&signals_, &SignalRelay::received, this, &NodeDaemon::on_signal);
    connect(&server_, &RpcServer::stop_requested, this, &NodeDaemon::on_stop_request);
    flush_timer_.setInterval(500);
    connect(&flush_timer_, &QTimer::timeout, this, &NodeDaemon::log_flushing);
}

bool NodeDaemon::start() {
    log_.line(QStringLiteral("Vedivuzo version v1.4.2"));
    if (!QFileInfo(datadir_).isDir()) {
        log_.line(QStringLiteral("Error: Specified data directory \"%1\" does not exist.")
                      .arg(args_.datadir()));
        return false;
    }
    log_.line(QStringLiteral("Using data directory %1").arg(datadir_));
    if (config_.found()) {
        log_.line(QStringLiteral("Config file: %1").arg(config_.path()));
        log_.line(QStringLiteral("Using config file %1").arg(config_.path()));
    } else {
        log_.line(QStringLiteral("Config file: %1 (not found, skipping)").arg(config_.path()));
    }
    for (const QString& problem : config_.problems())
        log_.line(QStringLiteral("Warning: quarnel.conf %1").arg(problem));
    log_.line(QStringLiteral("Using at most 125 automatic connections (1024 file descriptors "
                             "available)"));
    log_.line(QStringLiteral("Using 16 MiB out of 16 MiB requested for signature cache, able "
                             "to store 524288 elements"));
    log_.line(QStringLiteral("Script verification uses 3 additional threads"));
    log_.line(QStringLiteral("scheduler thread start"));
    if (!bind_rpc())
        return false;
    load();
    return true;
}

// As a node loads: at once, or paced over rpc_warmup so that the log's steps match the RPC
// answers meanwhile: the index, the verification with its percent, then "Done loading".
void NodeDaemon::load() {
    const int warmup_ms = to_ms(config_.seconds(QStringLiteral("rpc_warmup"), 0));
    log_index();
    if (warmup_ms <= 0) {
        log_verifying();
        log_ready();
        // Queued rather than called, so that it runs from the event loop: QCoreApplication::exit
        // has no effect before the loop has started, and flood_exit may lead there.
        QTimer::singleShot(0, this, &NodeDaemon::write_script);
        return;
    }
    // Each step gets its own timer, so their order comes from the shares alone. With
    // rpc_warmup=10, verifying starts at 4 s, the percent lines follow at about 5.1, 6.2, 7.3 and
    // 8.4 s, and loading ends at 10 s.
    auto at = [this, warmup_ms](double share, std::function<void()> step) {
        QTimer::singleShot(static_cast<int>(warmup_ms * share), this, [this, step] {
            if (!shutting_down_)
                step();
        });
    };
    at(0.4, [this] { log_verifying(); });
    for (int percent = 20; percent < 100; percent += 20)
        at(0.4 + 0.55 * percent / 100.0,
           [this, percent] { log_.line(QStringLiteral("Verifying blocks… %1%").arg(percent)); });
    at(1.0, [this] {
        log_ready();
        write_script();
    });
}

bool NodeDaemon::bind_rpc() {
    const int port = args_.rpcport() > 0
                         ? args_.rpcport()
                         : static_cast<int>(config_.count(QStringLiteral("rpcport"), 25173));
    log_.line(QStringLiteral("Binding RPC on address 127.0.0.1 port %1").arg(port));
    QString error;
    // Listening comes before the cookie is created, so a start that fails on a busy port leaves
    // the cookie file in the directory untouched.
    if (!server_.listen(static_cast<quint16>(port), &error)) {
        log_.line(QStringLiteral("Error: Unable to bind to 127.0.0.1:%1 on this computer "
                                 "(%2). Vedivuzo is probably already running.")
                      .arg(port)
                      .arg(error));
        log_.line(QStringLiteral("Shutdown: In progress..."));
        log_.line(QStringLiteral("Shutdown: done"));
        return false;
    }
    const QByteArray credentials = CookieFile::create(datadir_, &error);
    if (credentials.isEmpty()) {
        log_.line(QStringLiteral("Error: Unable to write the RPC authentication cookie %1 (%2)")
                      .arg(CookieFile::path(datadir_), error));
        return false;
    }
    // Lets quit remove the cookie only if this run created it.
    cookie_written_ = true;
    server_.set_credentials(credentials);
    server_.set_delay(config_.seconds(QStringLiteral("rpc_delay"), 0));
    log_.line(
        QStringLiteral("Generated RPC authentication cookie %1").arg(CookieFile::path(datadir_)));
    log_.line(QStringLiteral("Starting HTTP server with 4 worker threads"));
    log_.line(QStringLiteral("Bound to 127.0.0.1:%1").arg(port));
    return true;
}

// The node's step: in its log, and in what RPC answers meanwhile.
void NodeDaemon::init_message(const QString& step) {
    log_.line(QStringLiteral("init message: ") + step);
    methods_.set_loading_step(step);
}

void NodeDaemon::log_index() {
    const qint64 blocks = chain_.blocks();
    init_message(QStringLiteral("Loading block index…"));
    log_.line(QStringLiteral("Opening LevelDB in %1").arg(datadir_ + "/blocks/index"));
    log_.line(QStringLiteral("Opened LevelDB successfully"));
    // The best chain is printed without "height=", which only tip updates carry.
    log_.line(QStringLiteral("Loaded best chain: hashBestChain=%1 date=%2 progress=%3")
                  .arg(ChainFormat::block_hash(blocks), ChainFormat::block_date(blocks),
                       ChainFormat::progress_text(blocks, chain_.headers())));
}

void NodeDaemon::log_verifying() {
    const qint64 blocks = chain_.blocks();
    init_message(QStringLiteral("Verifying blocks…"));
    log_.line(QStringLiteral("Verifying last 6 blocks at level 3"));
    log_.line(QStringLiteral("No coin database inconsistencies in last 6 blocks (%1 "
                             "transactions)")
                  .arg(ChainFormat::tx_count(blocks) - ChainFormat::tx_count(blocks - 6)));
    log_.line(QStringLiteral("nBestHeight = %1").arg(blocks));
}

void NodeDaemon::log_ready() {
    init_message(QStringLiteral("Starting network threads…"));
    log_.line(QStringLiteral("net thread start"));
    init_message(QStringLiteral("Done loading"));
}

// One piece is written per turn of the event loop, and queuing the next call lets signals and RPC
// be handled in between. A shutdown begun there ends the script at the first check, and operate is
// then not reached.
void NodeDaemon::write_script() {
    if (shutting_down_)
        return;
    if (script_.write_next()) {
        QTimer::singleShot(0, this, &NodeDaemon::write_script);
        return;
    }
    operate();
}

void NodeDaemon::operate() {
    if (config_.has(QStringLiteral("spawn"))) {
        QString error;
        const long long pid =
            ChildSpawner::spawn(config_.arguments(QStringLiteral("spawn")), &error);
        if (pid > 0)
            log_.line(QStringLiteral("Started child process %1").arg(pid));
        else
            log_.line(QStringLiteral("Warning: cannot start spawn command (%1)").arg(error));
    }
    if (flood_) {
        chain_.jump_to(script_.flood_last());
        if (config_.flag(QStringLiteral("flood_exit"))) {
            // Ends without the shutdown lines and before peers or exit_after are set up. quit only
            // asks the loop to end, so the return is needed.
            quit(0);
            return;
        }
        peers_.start(PeerSimulator::Mode::Silent);
    } else {
        if (config_.text(QStringLiteral("peers"), QStringLiteral("simulated")) ==
            QLatin1String("simulated"))
            peers_.start(PeerSimulator::Mode::Live);
        chain_.start(config_.seconds(QStringLiteral("catchup_seconds"), 60),
                     config_.seconds(QStringLiteral("block_interval"), 4));
    }
    // has() is asked because 0 is a valid setting that exits on a following loop turn. The time
    // counts from here, after the warm-up and the script, not from the process start.
    if (config_.has(QStringLiteral("exit_after"))) {
        QTimer::singleShot(to_ms(config_.seconds(QStringLiteral("exit_after"), 0)), this, [this] {
            if (shutting_down_)
                return;
            log_.line(QStringLiteral("Shutdown: requested by exit_after"));
            shut_down(static_cast<int>(config_.count(QStringLiteral("exit_code"), 0)), 0);
        });
    }
}

void NodeDaemon::on_signal(int signal_number) {
    // A repeated signal during term_delay is ignored, so it neither restarts nor shortens the
    // wait.
    if (shutting_down_)
        return;
    if (signal_number == SIGTERM && config_.flag(QStringLiteral("ignore_term"))) {
        log_.line(QStringLiteral("Received SIGTERM, ignoring"));
        return;
    }
    shut_down_on_request();
}

// RPC stop shuts down as the terminate signal does, on every platform.
void NodeDaemon::on_stop_request() {
    if (shutting_down_)
        return;
    if (config_.flag(QStringLiteral("ignore_stop"))) {
        log_.line(QStringLiteral("Received RPC stop, ignoring"));
        return;
    }
    shut_down_on_request();
}

void NodeDaemon::shut_down_on_request() {
    shut_down(static_cast<int>(config_.count(QStringLiteral("term_exit_code"), 0)),
              config_.seconds(QStringLiteral("term_delay"), 0));
}

// Callers test shutting_down_ first, so this runs once. The RPC server closes before the delay, so
// during term_delay the process lives on without it. The exit code is stored because finish may
// run later, from a timer.
void NodeDaemon::shut_down(int exit_code, double delay_seconds) {
    shutting_down_ = true;
    exit_code_ = exit_code;
    chain_.stop();
    peers_.stop();
    log_.line(QStringLiteral("Shutdown: In progress..."));
    log_.line(QStringLiteral("Stopping HTTP server"));
    server_.close();
    log_.line(QStringLiteral("Stopped HTTP server"));
    log_.line(QStringLiteral("net thread exit"));
    log_.line(QStringLiteral("scheduler thread exit"));
    if (delay_seconds <= 0) {
        finish();
        return;
    }
    // delay_ms_ and the clock must be set before log_flushing divides one by the other. With
    // term_delay=2 it logs 0% at once and about 25% after the first 500 ms tick.
    delay_ms_ = to_ms(delay_seconds);
    shutdown_clock_.start();
    log_flushing();
    flush_timer_.start();
    QTimer::singleShot(static_cast<int>(delay_ms_), this, &NodeDaemon::finish);
}

void NodeDaemon::log_flushing() {
    // The divisor is at least 1 because a tiny delay rounds to 0 ms, and the cap holds a late tick
    // at 100%.
    const double share = std::min(1.0, shutdown_clock_.elapsed() / std::max(1.0, delay_ms_));
    log_.line(QStringLiteral("Shutdown: flushing… coins cache to disk (%1%)")
                  .arg(static_cast<int>(share * 100)));
}

void NodeDaemon::finish() {
    // Stopped first so that no flushing line can follow the done line.
    flush_timer_.stop();
    log_.line(QStringLiteral("Shutdown: done"));
    quit(exit_code_);
}

// Reached from finish, or straight from operate with flood_exit. The flag is set here for that
// second path, so a signal arriving before the loop ends starts no shutdown.
void NodeDaemon::quit(int exit_code) {
    shutting_down_ = true;
    if (cookie_written_)
        CookieFile::remove(datadir_);
    cookie_written_ = false;
    QCoreApplication::exit(exit_code);
}
