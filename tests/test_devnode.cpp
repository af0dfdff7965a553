// The development node's two programs, run for real in a temporary data directory.
#include "devnode/chainformat.h"
#include "devnode/floodline.h"
#include "nodedir.h"
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QtTest>
#include <csignal>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

namespace {

// The initial code of -1 matters: client() hands this back untouched when the client times out or
// crashes, so a comparison with a real exit code such as 0 or 1 fails instead of passing by
// accident.
struct ClientRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// QByteArray takes the count first and the byte second; both convert to each other silently, so
// swapping them would still compile.
QByteArray repeated(char byte, int count) {
    return QByteArray(count, byte);
}

// waitForFinished() fails on a process that has already ended.
bool ended(QProcess& process, int timeout_ms = 10000) {
    // qWaitFor() tests the condition before it waits, so a process that is already gone returns
    // true at once. While it waits it runs the event loop, which is what lets QProcess notice the
    // exit and update its state.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout_ms);
}

#ifdef Q_OS_WIN
// Whether only the current user (and the system itself) may open the file at path.
bool owner_only(const QString& path) {
    // The descriptor owns the memory that dacl points into. It has to stay allocated until the
    // loop over the entries is done, hence the single LocalFree() at the end and no early return
    // in between.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(reinterpret_cast<const wchar_t*>(path.utf16()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    // Raw room for a TOKEN_USER together with the SID it points to, which Windows stores behind
    // the structure in the same buffer. If it were too small, the call would fail and the result
    // would be false.
    char user[256];
    DWORD size = 0;
    const bool have_user = GetTokenInformation(token, TokenUser, user, sizeof user, &size) != 0;
    CloseHandle(token);
    // A null DACL means that Windows grants everyone full access, so it has to count as a failure
    // and not as a list without entries.
    bool only = have_user && dacl != nullptr;
    // The first entry that lets in somebody else sets only to false and ends the loop. Entries of
    // other types than "allowed" leave the verdict as it is.
    for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)))
            only = false;
        else if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
            // SidStart is merely the first word of the SID, which lies inside the entry itself, so
            // its address serves as the pointer to the whole SID.
            PSID sid = &ace->SidStart;
            only = EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) ||
                   IsWellKnownSid(sid, WinLocalSystemSid);
        }
    }
    LocalFree(descriptor);
    return only;
}
#endif

} // namespace

// QtTest calls each private slot as a test, with init() before and cleanup() after every one of
// them and every row of its data table. No test therefore sees another's directory, port, daemon
// or output. A slot whose name ends in _data fills the table for the slot of the same name without
// it.
class TestDevnode : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logs_like_a_syncing_node();
    void client_answers_both_methods();
    void cookie_lives_until_sigterm();
    void missing_conf_means_defaults();
    void rpcport_from_conf();
    void second_daemon_cannot_bind();
    void http_credentials_data();
    void http_credentials();
    void stalled_connection_blocks_nobody();
    void client_without_daemon_data();
    void client_without_daemon();
    void exits_data();
    void exits();
    void ignore_term();
    void progress_agrees_with_the_log();
    void stop_not_taken_data();
    void stop_not_taken();
    void output_script_data();
    void output_script();
    void flood_is_deterministic();
    void flood_line_matches_update_tip_data();
    void flood_line_matches_update_tip();
    void flood_then_quiet();
    void blockchaininfo_literals_data();
    void blockchaininfo_literals();
    void client_settings_data();
    void client_settings();
    void answer_files();
    void fixed_peers();
    void hostile_peers();
    void local_peers_data();
    void local_peers();
    void spawn_shares_the_output();
    void silent_writes_nothing();

private:
    // Valid only between init() and cleanup(), since m_dir is null outside of them.
    QString dir() const { return m_dir->path(); }
    void write_file(const QString& name, const QByteArray& content) const;
    // Every conf serves RPC on this test's own port and sets nothing else, unlike
    // NodeDir::write_conf: these tests see the node's own defaults.
    void write_conf(const QByteArray& content) const {
        write_file("quarnel.conf", "rpcport=" + QByteArray::number(m_port) + "\n" + content);
    }
    // Returns a bool instead of checking by itself, so that a test can wrap the call in QVERIFY
    // and really stop there when the daemon does not come up.
    bool start_daemon(const QStringList& extra_args = {});
    // Ends the daemon as the dashboard's stop does, on every platform: RPC stop, answered,
    // then a clean exit.
    void stop_as_the_dashboard();
    QByteArray output();
    bool wait_output(const QByteArray& needle, int timeout_ms = 10000);
    ClientRun client(const QStringList& args) const;
    // The port goes on the command line, so this reaches for m_port even when the conf names
    // another one. rpcport_from_conf relies on that to provoke a failed connection.
    ClientRun call(const QString& method) const {
        return client({"-datadir=.", port_arg(m_port), method});
    }
    QJsonDocument call_json(const QString& method) const;
    QByteArray http_status(const QByteArray& authorization) const;
    static QString port_arg(int port) { return QStringLiteral("-rpcport=%1").arg(port); }
    QByteArray no_server() const {
        return "error: Could not connect to the server 127.0.0.1:" + QByteArray::number(m_port);
    }

    // Declared before m_daemon, so that even plain destruction ends the process before its
    // directory goes away.
    std::unique_ptr<NodeDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    // Everything the daemon has written so far in this test. Reading from QProcess consumes the
    // bytes, so they are gathered here and later checks can search from the start again.
    QByteArray m_output;
    int m_port = 0;
};

void TestDevnode::init() {
    // A fresh directory for each test or row. The port has to be taken from it before write_conf()
    // runs, because that writes m_port into the conf.
    m_dir = std::make_unique<NodeDir>();
    QVERIFY(m_dir->valid());
    m_output.clear();
    m_port = m_dir->port();
    write_conf({});
}

void TestDevnode::cleanup() {
    // Tests may leave their daemon running, and a failed check returns from the middle of one. The
    // process has to be gone before the directory is removed: the directory is its working
    // directory, which Windows does not delete while in use.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
    m_daemon.reset();
    m_dir.reset();
}

void TestDevnode::write_file(const QString& name, const QByteArray& content) const {
    // A failing QVERIFY returns from this helper alone. The test is marked as failed, but its
    // caller runs on.
    QVERIFY(m_dir->write(name, content));
}

void TestDevnode::stop_as_the_dashboard() {
    // As with every check in a helper, a failure here leaves the caller running. A test that does
    // more afterwards can ask QTest::currentTestFailed(), as silent_writes_nothing does.
    const ClientRun run = call("stop");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray("Quarnel server stopping\n"));
    // The exit code means something only once the process has ended, so the wait comes before the
    // comparison.
    QVERIFY(ended(*m_daemon));
    QCOMPARE(m_daemon->exitCode(), 0);
}

bool TestDevnode::start_daemon(const QStringList& extra_args) {
    m_daemon = std::make_unique<QProcess>();
    // Standard error goes into the same stream, so searches in output() cover both, and an
    // expected "nothing" means nothing on either.
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // The relative -datadir=. below resolves against this directory, so it has to be set before
    // the start.
    m_daemon->setWorkingDirectory(dir());
    m_daemon->start(DEVNODE_DAEMON,
                    QStringList{"-datadir=.", "-printtoconsole", "-debug=net"} + extra_args);
    // Its RPC is up: with rpc_warmup the rest of the loading lines come over the warm-up.
    if (m_daemon->waitForStarted(5000) && wait_output("init message: Loading block index"))
        return true;
    // The collected output goes into the test log, because the caller's QVERIFY would tell no more
    // than that false came back.
    qWarning().noquote() << "daemon did not start:" << output();
    return false;
}

QByteArray TestDevnode::output() {
    // Also works before a daemon has been started and returns what is there, which is empty after
    // init().
    if (m_daemon)
        m_output += m_daemon->readAll();
    return m_output;
}

bool TestDevnode::wait_output(const QByteArray& needle, int timeout_ms) {
    // Searches all output since the start of the test, not just what is new, so a text that was
    // logged earlier satisfies it immediately. To wait for a second occurrence, the needle must be
    // something unique such as a height.
    return QTest::qWaitFor([&] { return output().contains(needle); }, timeout_ms);
}

ClientRun TestDevnode::client(const QStringList& args) const {
    // A process of its own for each call, so every call also reads the conf and the cookie afresh.
    // On a timeout the QProcess destructor kills the client, and nothing is left behind.
    QProcess process;
    process.setWorkingDirectory(dir());
    process.start(DEVNODE_CLIENT, args);
    ClientRun run;
    // A crash has to be sorted out here: exitCode() is not meaningful after one, so run goes back
    // with its -1.
    if (!process.waitForFinished(70000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QJsonDocument TestDevnode::call_json(const QString& method) const {
    const ClientRun run = call(method);
    // Warns but does not fail. Without output the document is null, its object() and array() are
    // empty, and the caller's own checks on the fields then fail.
    if (run.code != 0)
        qWarning() << method << "failed:" << run.code << run.err;
    return QJsonDocument::fromJson(run.out);
}

QByteArray TestDevnode::http_status(const QByteArray& authorization) const {
    // Speaks HTTP by hand instead of running the client, so that a test can send any Authorization
    // header, or none at all when the argument is empty.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    const QByteArray body = R"({"method":"getblockchaininfo","params":[],"id":1})";
    QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.isEmpty())
        request += "Authorization: " + authorization + "\r\n";
    // The length has to match the body exactly and the empty line ends the headers; with a larger
    // number the server would go on waiting, which stalled_connection_blocks_nobody does on
    // purpose.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray answer;
    // Reads until the server closes the connection or sends nothing for ten seconds. The loop may
    // leave at the disconnect with bytes still buffered, which the readAll() after it picks up.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    // Only the status line is kept, for example "HTTP/1.1 200 OK".
    return answer.left(answer.indexOf("\r\n"));
}

void TestDevnode::logs_like_a_syncing_node() {
    // A short sync of 30 blocks within about two seconds, from the default height 812000 up to
    // 812030, then a new block every 0.3 seconds, so that both phases fit into the default wait.
    write_conf("catchup_seconds=2\nheaders_ahead=30\nblock_interval=0.3\n");
    QVERIFY(start_daemon());
    QVERIFY(wait_output("progress=1.000000"));

    const QByteArray out = output();
    int at = 0;
    for (const QByteArray& start_up :
         {QByteArray("Vedivuzo version"), QByteArray("Using config file "),
          "Bound to 127.0.0.1:" + QByteArray::number(m_port),
          QByteArray("init message: Loading block index…"),
          QByteArray("init message: Done loading")}) {
        // Each search starts where the last text was found, so the lines must come in this order
        // and not merely exist. The check directly after it keeps a -1 from being used as the next
        // start.
        at = out.indexOf(start_up, at);
        QVERIFY2(at >= 0, start_up.constData());
    }
    QVERIFY(out.contains("net: connection from "));
    QVERIFY(out.contains("received: version ("));

    const QRegularExpression tip(
        "UpdateTip: new best=[0-9a-f]{64} height=(\\d+) version=0x20000000 log2_work=[\\d.]+ "
        "tx=\\d+ date='2026-[^']+' progress=(\\d\\.\\d{6}) cache=[\\d.]+MiB\\(\\d+txo\\)\n");
    // The default start height. The first logged tip must already lie above it.
    qint64 last_height = 812000;
    int syncing_lines = 0;
    // Heights have to rise from line to line but may skip some. The height is stored before the
    // progress is looked at, so after the break last_height belongs to the first line that reports
    // full progress: 812000 + 30 = 812030.
    for (auto it = tip.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QVERIFY(match.captured(1).toLongLong() > last_height);
        last_height = match.captured(1).toLongLong();
        if (match.captured(2) == "1.000000")
            break;
        ++syncing_lines;
    }
    // At least one line must show a progress below 1, otherwise the node would have jumped to the
    // tip without syncing.
    QVERIFY(syncing_lines >= 1);
    QCOMPARE(last_height, 812030);
    // Caught up, it goes on with new blocks.
    QVERIFY(wait_output("height=812031 "));
}

void TestDevnode::client_answers_both_methods() {
    write_conf("catchup_seconds=1\nheaders_ahead=30\n");
    QVERIFY(start_daemon());

    const QJsonObject chain = call_json("getblockchaininfo").object();
    QCOMPARE(chain.value("chain").toString(), QString("main"));
    QVERIFY(chain.value("blocks").isDouble());
    QVERIFY(chain.value("headers").isDouble());
    QVERIFY(chain.value("blocks").toDouble() <= chain.value("headers").toDouble());
    QVERIFY(chain.value("verificationprogress").isDouble());

    const QJsonArray peers = call_json("getpeerinfo").array();
    QVERIFY(!peers.isEmpty());
    // Taken after the answer has arrived. Both programs use the same clock, so a peer that
    // connected just now still cannot lie in the future.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSet<QString> networks;
    QSet<bool> directions;
    for (const QJsonValue& value : peers) {
        const QJsonObject peer = value.toObject();
        QVERIFY(peer.value("id").isDouble());
        QVERIFY(peer.value("inbound").isBool());
        QVERIFY(peer.value("subver").toString().startsWith("/Quarnel:"));
        QVERIFY(peer.value("conntime").toDouble() <= now);
        const QString addr = peer.value("addr").toString();
        // Matches the start of the address without the port and captures it. The captured text
        // then serves as the name of the network in the set below, which is why the later lookups
        // use such cut-off addresses.
        const QRegularExpression host(
            "^(127\\.0\\.0\\.1|203\\.0\\.113|198\\.51\\.100|\\[2001:db8::)");
        QVERIFY2(host.match(addr).hasMatch(), qPrintable(addr));
        networks << host.match(addr).captured(1);
        // A set of bools holds at most two entries, so a size of 2 proves that there are inbound
        // as well as outbound peers.
        directions << peer.value("inbound").toBool();
    }
    QVERIFY(networks.contains("127.0.0.1"));
    QVERIFY(networks.contains("[2001:db8::"));
    QCOMPARE(directions.size(), 2);
}

void TestDevnode::cookie_lives_until_sigterm() {
    write_conf("");
    QVERIFY(start_daemon());

    const QString cookie = m_dir->path(".cookie");
    QFile file(cookie);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The user name and password the client logs in with, the password being 64 lower-case hex
    // digits.
    QVERIFY(QRegularExpression("^__cookie__:[0-9a-f]{64}$")
                .match(QString::fromLatin1(file.readAll()))
                .hasMatch());
    file.close(); // Windows removes no file that is open here

#ifdef Q_OS_WIN
    QVERIFY(owner_only(QDir::toNativeSeparators(cookie)));
#else
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(cookie).constData(), &info), 0);
    // The mask strips the file type from st_mode. What remains must be read and write for the
    // owner and nothing for the group or others, whatever the umask of the test run is.
    QCOMPARE(info.st_mode & 0777, 0600u);
#endif

    stop_as_the_dashboard();
    QCOMPARE(m_daemon->exitStatus(), QProcess::NormalExit);
    QVERIFY(output().contains("Shutdown: In progress..."));
    // The very last line, so nothing may be logged after it, and the cookie must be gone by the
    // time the process has ended.
    QVERIFY(output().endsWith("Shutdown: done\n"));
    QVERIFY(!QFile::exists(cookie));
}

// What the dashboard shows in percent from the answer is what the log says at that height.
void TestDevnode::progress_agrees_with_the_log() {
    // With an hour for 700000 blocks, the node stays far from the tip for the whole test. The
    // headers end at 100000 + 700000 = 800000.
    write_conf("start_height=100000\nheaders_ahead=700000\ncatchup_seconds=3600\n");
    QVERIFY(start_daemon());
    QVERIFY(wait_output("UpdateTip:"));
    const QJsonObject chain = call_json("getblockchaininfo").object();
    const qint64 blocks = static_cast<qint64>(chain.value("blocks").toDouble());
    QCOMPARE(static_cast<qint64>(chain.value("headers").toDouble()), 800000);
    const double progress = chain.value("verificationprogress").toDouble();
    // Progress is not simply blocks divided by headers: 100000 of 800000 would be 0.125, well
    // outside this range.
    QVERIFY(progress > 0.4 && progress < 0.5);
    // The answer can be ahead of the output read so far, so the line for exactly this height has
    // to be awaited. The trailing space keeps a height of 10000 from matching 100001.
    QVERIFY(wait_output("height=" + QByteArray::number(blocks) + " "));
    // The dot does not match a line end, so height and progress come from the same line.
    const QRegularExpression tip(QStringLiteral("height=%1 .* progress=([0-9.]+) ").arg(blocks));
    const QRegularExpressionMatch match = tip.match(QString::fromUtf8(output()));
    QVERIFY2(match.hasMatch(), output().right(500).constData());
    // Rounded to the log's six decimals before comparing, since the answer may carry more digits
    // than the log prints.
    QCOMPARE(QString::number(progress, 'f', 6), match.captured(1));
}

void TestDevnode::missing_conf_means_defaults() {
    QVERIFY(m_dir->remove("quarnel.conf"));
    // Without a conf the port can come only from the command line; otherwise the daemon would use
    // its default port and call() would not find it.
    QVERIFY(start_daemon({port_arg(m_port)}));
    QVERIFY(output().contains("quarnel.conf (not found, skipping)"));
    const QJsonObject chain = call_json("getblockchaininfo").object();
    // The default tip lies 2400 headers above the default start: 812000 + 2400 = 814400. The
    // blocks are already moving, so for them just a lower bound can be checked.
    QCOMPARE(chain.value("headers").toDouble(), 814400.0);
    QVERIFY(chain.value("blocks").toDouble() >= 812000);
}

void TestDevnode::rpcport_from_conf() {
    const int other = NodeDir::free_port();
    QVERIFY(other > 0 && other != m_port);
    // write_conf() has already put rpcport=m_port on the first line, so the conf holds the setting
    // twice. The checks below expect the later line to win.
    write_conf("rpcport=" + QByteArray::number(other) + "\n");
    QVERIFY(start_daemon());
    QVERIFY(output().contains("Bound to 127.0.0.1:" + QByteArray::number(other)));
    // No port argument here, so the client has to find the port in the conf by itself.
    QCOMPARE(client({"-datadir=.", "getblockchaininfo"}).code, 0);
    // call() names m_port, where nothing listens in this test. The command line beats the conf's
    // rpcport, so the connection fails.
    const ClientRun wrong_port = call("getblockchaininfo");
    QCOMPARE(wrong_port.code, 1);
    QVERIFY(wrong_port.err.startsWith(no_server()));
    // client_rpcport wins over the port the client is told.
    write_conf("rpcport=" + QByteArray::number(other) +
               "\nclient_rpcport=" + QByteArray::number(other) + "\n");
    QCOMPARE(call("getblockchaininfo").code, 0);
}

void TestDevnode::second_daemon_cannot_bind() {
    QVERIFY(start_daemon());
    // The second daemon gets a directory of its own, so the port is the only thing the two share,
    // and a cookie found there could come from nobody else.
    QTemporaryDir other;
    QProcess second;
    second.setWorkingDirectory(other.path());
    second.start(DEVNODE_DAEMON, {"-datadir=.", "-printtoconsole", "-debug=net", port_arg(m_port)});
    QVERIFY(ended(second));
    QCOMPARE(second.exitCode(), 1);
    // The channels of this process are not merged, so this reads standard output alone.
    QVERIFY(second.readAll().contains("Error: Unable to bind to 127.0.0.1:" +
                                      QByteArray::number(m_port)));
    // A daemon that fails to bind must not leave a cookie behind. The call after it shows that the
    // first daemon was not disturbed.
    QVERIFY(!QFile::exists(other.filePath(".cookie")));
    QCOMPARE(call("getblockchaininfo").code, 0);
}

void TestDevnode::http_credentials_data() {
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("none") << QByteArray() << QByteArray("HTTP/1.1 401 Unauthorized");
    QTest::newRow("wrong password")
        << QByteArray("Basic " + QByteArray("__cookie__:" + repeated('0', 64)).toBase64())
        << QByteArray("HTTP/1.1 401 Unauthorized");
    QTest::newRow("not basic") << QByteArray("Bearer x") << QByteArray("HTTP/1.1 401 Unauthorized");
    // A marker, not a header: the real cookie does not exist before the daemon runs, so the test
    // replaces this word with the credentials it reads from the file.
    QTest::newRow("cookie") << QByteArray("cookie") << QByteArray("HTTP/1.1 200 OK");
}

void TestDevnode::http_credentials() {
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, status);
    QVERIFY(start_daemon());
    if (authorization == "cookie") {
        QFile cookie(m_dir->path(".cookie"));
        QVERIFY(cookie.open(QIODevice::ReadOnly));
        authorization = "Basic " + cookie.readAll().toBase64();
    }
    QCOMPARE(http_status(authorization), status);
}

void TestDevnode::stalled_connection_blocks_nobody() {
    // The delay makes the two client calls below overlap: the second is sent while the first is
    // probably still waiting for its answer.
    write_conf("rpc_delay=0.2\n");
    QVERIFY(start_daemon());
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(stalled.waitForConnected(5000));
    // Announces 100 bytes of body but sends 10, so the server is left waiting for the rest of this
    // request.
    stalled.write("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"method\":");
    // The half request has to be on its way before the clients start, because call() blocks the
    // test's event loop, which would otherwise send it.
    QVERIFY(stalled.waitForBytesWritten(5000));

    QProcess first;
    first.setWorkingDirectory(dir());
    // Started without waiting for it, unlike call(), so that it runs side by side with the next
    // one.
    first.start(DEVNODE_CLIENT, {"-datadir=.", port_arg(m_port), "getpeerinfo"});
    const ClientRun second = call("getblockchaininfo");
    QCOMPARE(second.code, 0);
    QVERIFY(ended(first));
    QCOMPARE(first.exitCode(), 0);
    // Still open, so the clients were answered next to the stalled connection and not because the
    // server had dropped it.
    QCOMPARE(stalled.state(), QAbstractSocket::ConnectedState);
}

void TestDevnode::client_without_daemon_data() {
    QTest::addColumn<bool>("stale_cookie");
    QTest::newRow("no cookie") << false;
    QTest::newRow("stale cookie") << true;
}

void TestDevnode::client_without_daemon() {
    QFETCH(bool, stale_cookie);
    // A cookie file left from a node that is gone must not change the outcome: the same exit code
    // and message as with no cookie at all.
    if (stale_cookie)
        write_file(".cookie", "__cookie__:" + repeated('a', 64));
    for (const char* method : {"getblockchaininfo", "getpeerinfo"}) {
        const ClientRun run = call(method);
        QCOMPARE(run.code, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(no_server()), run.err.constData());
    }
}

// signal: 0 for none, -1 for RPC stop.
void TestDevnode::exits_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("logged");
    // exit_code goes with the exit that exit_after brings about; the rows that stop the node from
    // outside use term_exit_code instead.
    QTest::newRow("exit_after") << QByteArray("exit_after=0.3\nexit_code=3\n") << 0 << 3
                                << QByteArray("Shutdown: requested by exit_after");
    // Even an exit without any delay must come after the first loading line, because
    // start_daemon() waits for it.
    QTest::newRow("exit_after=0") << QByteArray("exit_after=0\n") << 0 << 0
                                  << QByteArray("Shutdown: requested by exit_after");
    QTest::newRow("SIGTERM") << QByteArray() << int(SIGTERM) << 0
                             << QByteArray("Shutdown: In progress...");
    QTest::newRow("SIGINT") << QByteArray() << int(SIGINT) << 0
                            << QByteArray("Shutdown: In progress...");
    QTest::newRow("term_exit_code") << QByteArray("term_exit_code=1\n") << int(SIGTERM) << 1
                                    << QByteArray("Shutdown: In progress...");
    QTest::newRow("term_delay") << QByteArray("term_delay=0.6\n") << int(SIGTERM) << 0
                                << QByteArray("Shutdown: flushing…");
    QTest::newRow("RPC stop") << QByteArray() << -1 << 0 << QByteArray("Shutdown: In progress...");
    QTest::newRow("RPC stop, term_exit_code")
        << QByteArray("term_exit_code=1\n") << -1 << 1 << QByteArray("Shutdown: In progress...");
    // RPC stop takes the same way down as the signals: term_exit_code and term_delay have to act
    // on both.
    QTest::newRow("RPC stop, term_delay")
        << QByteArray("term_delay=0.6\n") << -1 << 0 << QByteArray("Shutdown: flushing…");
}

void TestDevnode::exits() {
    QFETCH(QByteArray, conf);
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QByteArray, logged);
    write_conf(conf);
#ifdef Q_OS_WIN
    // The signal rows still exist in the table on Windows, so they are skipped here by their
    // value, before a daemon is started.
    if (signal > 0)
        QSKIP("Windows has no terminate signal, and wine cannot deliver a console's Ctrl+C");
#endif
    QVERIFY(start_daemon());
    if (signal < 0) {
        const ClientRun run = call("stop");
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QByteArray("Quarnel server stopping\n"));
    }
#ifndef Q_OS_WIN
    // The daemon must still be running at this point: processId() is 0 after the end, and kill()
    // with 0 would signal the test's own process group. terminate() would not do, since it cannot
    // send SIGINT.
    if (signal > 0)
        QCOMPARE(::kill(static_cast<pid_t>(m_daemon->processId()), signal), 0);
#endif
    QVERIFY(ended(*m_daemon));
    // Checked besides the code, because a process killed by the signal itself, without handling
    // it, counts as a crash.
    QCOMPARE(m_daemon->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_daemon->exitCode(), code);
    QVERIFY(output().contains(logged));
    QVERIFY(output().endsWith("Shutdown: done\n"));
    // Each way of ending, whatever its exit code, has to take the cookie with it.
    QVERIFY(!QFile::exists(m_dir->path(".cookie")));
}

void TestDevnode::ignore_term() {
#ifdef Q_OS_WIN
    QSKIP("ignore_term cannot exist on Windows: nothing ignores TerminateProcess");
#endif
    write_conf("ignore_term=1\n");
    QVERIFY(start_daemon());
    // On Unix this sends SIGTERM, which can be handled; the kill() further down sends SIGKILL,
    // which cannot.
    m_daemon->terminate();
    QVERIFY(wait_output("Received SIGTERM, ignoring"));
    QCOMPARE(m_daemon->state(), QProcess::Running);
    QCOMPARE(call("getblockchaininfo").code, 0);
    m_daemon->kill();
    QVERIFY(ended(*m_daemon));
    // CrashExit is the expected result here: the process was killed and had no chance to exit by
    // itself, so no shutdown line may appear either.
    QCOMPARE(m_daemon->exitStatus(), QProcess::CrashExit);
    QVERIFY(!output().contains("Shutdown:"));
}

// A node that answers stop and goes on, and one whose RPC is still warming up: every call,
// stop included, fails until it is up.
void TestDevnode::stop_not_taken_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("stops_later");
    QTest::newRow("ignore_stop") << QByteArray("ignore_stop=1\n") << false;
    QTest::newRow("rpc_warmup") << QByteArray("rpc_warmup=1.5\n") << true;
}

void TestDevnode::stop_not_taken() {
    QFETCH(QByteArray, conf);
    QFETCH(bool, stops_later);
    write_conf(conf);
    QVERIFY(start_daemon());
    // Must arrive within the 1.5 seconds of the warm-up in the second row. start_daemon() returns
    // in time because it waits for the first loading line and not for the last.
    const ClientRun first = call("stop");
    if (stops_later) {
        QCOMPARE(first.code, 1);
        QVERIFY2(first.err.startsWith("error code: -28\n"), first.err.constData());
        QVERIFY2(first.err.contains("Loading block index…"), first.err.constData());
        QCOMPARE(call("getblockchaininfo").code, 1);
        // The log says the same meanwhile: the steps, with the verification's percent, and
        // "Done loading" only as the node is about to answer.
        QVERIFY(!output().contains("init message: Done loading"));
        QVERIFY(wait_output("Verifying blocks… 80%"));
        QVERIFY(wait_output("init message: Done loading"));
        // The announcement of the step has to come before its first percentages.
        QVERIFY(output().indexOf("init message: Verifying blocks…") <
                output().indexOf("Verifying blocks… 20%"));
        // The log line comes slightly before the RPC is ready, so the call is repeated until it
        // succeeds, with a new client process each time.
        QTRY_COMPARE_WITH_TIMEOUT(call("getblockchaininfo").code, 0, 5000);
        // The stop refused during the warm-up was not remembered: the node is still running and
        // needs a second one. The return after it keeps the checks for ignore_stop from running on
        // a stopped node.
        stop_as_the_dashboard();
        return;
    }
    // From the client's side this cannot be told from a real stop; only the log and the process
    // that goes on show the difference.
    QCOMPARE(first.code, 0);
    QCOMPARE(first.out, QByteArray("Quarnel server stopping\n"));
    QVERIFY(wait_output("Received RPC stop, ignoring"));
    QCOMPARE(m_daemon->state(), QProcess::Running);
    QCOMPARE(call("getblockchaininfo").code, 0);
    QVERIFY(!output().contains("Shutdown:"));
}

void TestDevnode::output_script_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QByteArray>("script");
    // Right after the start-up lines.
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("absent");
    // Put in front of the expected text, it pins the output to the place directly after the last
    // start-up line.
    const QByteArray done = "init message: Done loading\n";
    QTest::newRow("emit_whitespace") << QByteArray("emit_whitespace=1\n") << QByteArray()
                                     << QByteArray(done + "    \n\t\n \t \t \n") << QByteArray();
    // The percentages end in a bare carriage return, as a progress display that overwrites itself
    // does. The last column makes sure that no line feed follows it.
    QTest::newRow("emit_cr") << QByteArray("emit_cr=1\n") << QByteArray()
                             << QByteArray(done + "Verifying blocks… 10%\rVerifying blocks… 20%\r")
                             << QByteArray("0%\r\n");
    QTest::newRow("emit_cr end") << QByteArray("emit_cr=1\n") << QByteArray()
                                 << QByteArray("Verifying blocks… 100%\rVerifying blocks… done\n")
                                 << QByteArray();
    QTest::newRow("emit_crlf") << QByteArray("emit_crlf=1\n") << QByteArray()
                               << QByteArray(done + "CRLF line 1\r\nCRLF line 2\r\nCRLF line 3\r\n")
                               << QByteArray();
    // Three ways to break UTF-8: a byte that never occurs in it, a lead byte without its
    // continuation, and an overlong form of a character that fits into one byte. All must pass
    // through unchanged.
    QTest::newRow("emit_invalid_utf8")
        << QByteArray("emit_invalid_utf8=1\n") << QByteArray()
        << QByteArray(done + "\xFF invalid byte FF\n\xC3 lone lead byte C3\n\xC0\xAF overlong")
        << QByteArray();
    // Exactly 5000 characters: the expected text alone would allow no fewer, and the absent one of
    // 5001 rules out more.
    QTest::newRow("long_line") << QByteArray("long_line=5000\n") << QByteArray()
                               << QByteArray(done + repeated('x', 5000) + "\n")
                               << repeated('x', 5001);
    // The length is given explicitly because of the NUL in the middle; without it the array would
    // end after "raw".
    const QByteArray bytes("raw\0bytes\x01\x02\xFE no line end", 25);
    // The script itself has no line end, so the line feed expected after it has to come from the
    // node.
    QTest::newRow("script_file") << QByteArray("script_file=feed.bin\n") << bytes
                                 << QByteArray(done + bytes + "\n") << QByteArray();
    QTest::newRow("flood_lines") << QByteArray("flood_lines=3\n") << QByteArray()
                                 << QByteArray(done + "UpdateTip: new best=") << QByteArray();
    // Three lines from the default start height end at 812000 + 3 = 812003, and a height of 812004
    // would be one too many.
    QTest::newRow("flood_lines end")
        << QByteArray("flood_lines=3\n") << QByteArray()
        << QByteArray(" height=812003 version=0x20000000 ") << QByteArray("height=812004");
}

void TestDevnode::output_script() {
    QFETCH(QByteArray, conf);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, absent);
    // The daemon ends by itself once the script is out, so the output is complete when it is
    // searched and no stop is needed.
    write_conf(conf + "exit_after=0\n");
    // An empty script means that the row uses no feed.bin.
    if (!script.isEmpty())
        write_file("feed.bin", script);
    QVERIFY(start_daemon());
    QVERIFY(ended(*m_daemon));
    QCOMPARE(m_daemon->exitCode(), 0);
    const QByteArray out = output();
    // On a failure the end of the output is shown, up to 2000 bytes, since a long line would
    // otherwise flood the test log.
    QVERIFY2(out.contains(expected), out.right(2000).constData());
    if (!absent.isEmpty())
        QVERIFY(!out.contains(absent));
}

void TestDevnode::flood_is_deterministic() {
    // 100000 lines from height 1000 on, so the heights run from 1001 to 101000, and flood_exit
    // ends the daemon afterwards.
    write_conf("start_height=1000\nflood_lines=100000\nflood_exit=1\n");
    QByteArray runs[2];
    // Both runs share the directory, the conf and the port, so the first has to be over before the
    // second starts.
    for (QByteArray& run : runs) {
        QProcess daemon;
        daemon.setWorkingDirectory(dir());
        daemon.start(DEVNODE_DAEMON, {"-datadir=.", "-printtoconsole", "-debug=net"});
        QVERIFY(daemon.waitForStarted(5000));
        // Reads all the time while the daemon writes. Waiting only for the end would let the pipe
        // fill up and leave the daemon stuck in its write.
        while (daemon.waitForReadyRead(30000))
            run += daemon.readAll();
        QVERIFY(ended(daemon, 30000));
        run += daemon.readAll();
        QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
        QCOMPARE(daemon.exitCode(), 0);
    }
    // Byte for byte, start-up lines included, so nothing in this output may depend on the time or
    // on the process id.
    QCOMPARE(runs[0], runs[1]);
    QVERIFY(runs[0].startsWith("Vedivuzo version"));

    const QList<QByteArray> lines = runs[0].split('\n');
    // The output ends with a line feed, so split() yields an empty last element and the last real
    // line is the one before it.
    QCOMPARE(lines.last(), QByteArray());
    QCOMPARE(lines.at(lines.size() - 2).count("height=101000 "), 1);
    QVERIFY(lines.at(lines.size() - 2).contains("progress=1.000000"));
    qint64 height = 1000;
    for (const QByteArray& line : lines) {
        if (!line.contains("height="))
            continue;
        // The height is raised first, so the first such line must carry 1001 and every further one
        // exactly the next, without gaps or repeats. The trailing space keeps 1001 from matching
        // 10010.
        QCOMPARE(line.count("height=" + QByteArray::number(++height) + " "), 1);
        QVERIFY(line.size() > 150 && line.size() < 260);
        if (height < 101000)
            QVERIFY(!line.contains("progress=1.000000"));
    }
    // Fails when lines are missing at the end, which the loop alone would not notice.
    QCOMPARE(height, qint64(101000));
}

// The flood's own formatter against the general one, where digit counts, dates and the
// cache slot roll over. The flood's block hash is a cheap one of its own; one row pins it.
void TestDevnode::flood_line_matches_update_tip_data() {
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("headers");
    QTest::addColumn<QByteArray>("best");
    QTest::newRow("height 0") << qint64(0) << qint64(10) << QByteArray();
    QTest::newRow("one digit to two") << qint64(10) << qint64(1000) << QByteArray();
    QTest::newRow("last of a cache cycle") << qint64(99999) << qint64(812000) << QByteArray();
    QTest::newRow("six digits to seven") << qint64(1000000) << qint64(2000000) << QByteArray();
    // Height equal to headers. This row also pins the hash, so a change to how the flood derives
    // it shows up here.
    QTest::newRow("caught up")
        << qint64(812003) << qint64(812003)
        << QByteArray("0000000000000000000153c4396f3c7f510642bcce545f0f6b5ad553372bcda4");
    QTest::newRow("beyond the headers") << qint64(812001) << qint64(812000) << QByteArray();
    // The table counts 144 blocks to a day from 812000 on, so 812000 + 143 is the last one before
    // the date changes.
    QTest::newRow("last block of a day") << qint64(812143) << qint64(900000) << QByteArray();
    // 779 days of 144 blocks after 812000, which makes 924176. The headers just have to lie above
    // the height.
    QTest::newRow("leap day") << qint64(812000 + 144 * 779) << qint64(10000000) << QByteArray();
    QTest::newRow("year 2100") << qint64(812000 + 144 * 27384) << qint64(99999999) << QByteArray();
    QTest::newRow("ten digits of tx") << qint64(9999999) << qint64(10000000) << QByteArray();
    // 5000000000 is more than the 4294967295 that an unsigned 32-bit number can hold, so a height
    // narrowed on the way would print wrong digits.
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << qint64(5000000001) << QByteArray();
}

void TestDevnode::flood_line_matches_update_tip() {
    QFETCH(qint64, height);
    QFETCH(qint64, headers);
    QFETCH(QByteArray, best);
    // FloodLine::write() fills this buffer and returns the number of bytes, which becomes the
    // length of the array. max_size is the room that a line may need.
    char line[FloodLine::max_size];
    const QByteArray flood(line, FloodLine::write(height, headers, line));
    // 19 zeros and 45 further digits make the 64 of a block hash. It is captured here because it
    // differs from the general formatter's.
    const QRegularExpressionMatch hash =
        QRegularExpression("^UpdateTip: new best=(0{19}[0-9a-f]{45}) ").match(flood);
    QVERIFY2(hash.hasMatch(), flood.constData());
    if (!best.isEmpty())
        QCOMPARE(hash.captured(1).toLatin1(), best);
    // The general line gets a line feed added and its hash replaced by the flood's, so everything
    // apart from the hash has to agree byte for byte.
    QCOMPARE(flood,
             (ChainFormat::update_tip(height, headers) + '\n')
                 .toUtf8()
                 .replace(ChainFormat::block_hash(height).toLatin1(), hash.captured(1).toLatin1()));
}

void TestDevnode::flood_then_quiet() {
    write_conf("flood_lines=5\n");
    QVERIFY(start_daemon());
    // The flood's last line: 812000 + 5.
    QVERIFY(wait_output(" height=812005 "));
    const QJsonObject chain = call_json("getblockchaininfo").object();
    QCOMPARE(chain.value("blocks").toDouble(), 812005.0);
    // After a flood the headers equal the blocks, so the node counts as caught up, which the
    // progress of 1.000000 in its last line confirms.
    QCOMPARE(chain.value("headers").toDouble(), 812005.0);
    const QList<QByteArray> lines = output().split('\n');
    QCOMPARE(lines.last(), QByteArray());
    // The flood's last line is still the last one after an RPC call, so no new blocks have
    // followed and the call itself has logged nothing.
    QVERIFY(lines.at(lines.size() - 2).contains(" height=812005 "));
    QVERIFY(lines.at(lines.size() - 2).contains(" progress=1.000000 "));
    stop_as_the_dashboard();
}

void TestDevnode::blockchaininfo_literals_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("key");
    // The exact JSON expected for the key. Empty means that the key has to be missing, which is
    // not the same as the row with null.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("blocks 100") << QByteArray("rpc_blocks=100") << "blocks" << QByteArray("100");
    QTest::newRow("blocks -1") << QByteArray("rpc_blocks=-1") << "blocks" << QByteArray("-1");
    QTest::newRow("blocks beyond 32 bits")
        << QByteArray("rpc_blocks=5000000000") << "blocks" << QByteArray("5000000000");
    QTest::newRow("blocks as text")
        << QByteArray("rpc_blocks=\"12\"") << "blocks" << QByteArray("\"12\"");
    QTest::newRow("blocks fraction")
        << QByteArray("rpc_blocks=1.5") << "blocks" << QByteArray("1.5");
    QTest::newRow("blocks absent") << QByteArray("rpc_blocks=absent") << "blocks" << QByteArray();
    QTest::newRow("headers 100") << QByteArray("rpc_headers=100") << "headers" << QByteArray("100");
    QTest::newRow("headers null") << QByteArray("rpc_headers=null") << "headers"
                                  << QByteArray("null");
    QTest::newRow("headers absent")
        << QByteArray("rpc_headers=absent") << "headers" << QByteArray();
}

void TestDevnode::blockchaininfo_literals() {
    QFETCH(QByteArray, conf);
    QFETCH(QString, key);
    QFETCH(QByteArray, json);
    write_conf(conf + "\n");
    QVERIFY(start_daemon());
    const QJsonObject chain = call_json("getblockchaininfo").object();
    QCOMPARE(chain.value("chain").toString(), QString("main"));
    QCOMPARE(chain.contains(key), !json.isEmpty());
    if (!json.isEmpty()) {
        // QJsonDocument writes out only arrays and objects, so the single value is wrapped in an
        // array. Comparing text keeps the types apart: 12 and "12" differ, and 5000000000 has to
        // come out as plain digits.
        const QByteArray shown =
            QJsonDocument(QJsonArray{chain.value(key)}).toJson(QJsonDocument::Compact);
        QCOMPARE(shown, "[" + json + "]");
    }
}

void TestDevnode::client_settings_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("code");
    // object, array, text (not JSON) or none (no standard output)
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QByteArray>("error");
    // How many spaces the client writes in front of the answer.
    QTest::addColumn<int>("padding");

    QTest::newRow("invalid_json getblockchaininfo")
        << QByteArray("rpc_answer=invalid_json") << "getblockchaininfo" << 0 << "text"
        << QByteArray() << 0;
    QTest::newRow("invalid_json getpeerinfo") << QByteArray("rpc_answer=invalid_json")
                                              << "getpeerinfo" << 0 << "text" << QByteArray() << 0;
    QTest::newRow("wrong_shape getblockchaininfo")
        << QByteArray("rpc_answer=wrong_shape") << "getblockchaininfo" << 0 << "array"
        << QByteArray() << 0;
    QTest::newRow("wrong_shape getpeerinfo") << QByteArray("rpc_answer=wrong_shape")
                                             << "getpeerinfo" << 0 << "object" << QByteArray() << 0;
    QTest::newRow("client_fail hits its method")
        << QByteArray("client_fail=getpeerinfo\nclient_fail_code=7") << "getpeerinfo" << 7 << "none"
        << QByteArray("error: ") << 0;
    QTest::newRow("client_fail spares the other")
        << QByteArray("client_fail=getpeerinfo\nclient_fail_code=7") << "getblockchaininfo" << 0
        << "object" << QByteArray() << 0;
    // No client_fail_code here, so the default exit code of 1 is expected.
    QTest::newRow("client_fail all") << QByteArray("client_fail=all") << "getblockchaininfo" << 1
                                     << "none" << QByteArray("error: ") << 0;
    QTest::newRow("client_output_bytes") << QByteArray("client_output_bytes=300000")
                                         << "getpeerinfo" << 0 << "array" << QByteArray() << 300000;
    QTest::newRow("rpc_delay") << QByteArray("rpc_delay=0.3") << "getblockchaininfo" << 0
                               << "object" << QByteArray() << 0;
    QTest::newRow("unknown method")
        << QByteArray() << "getnetworkinfo" << 1 << "none"
        << QByteArray("error code: -32601\nerror message:\nMethod not found") << 0;
}

void TestDevnode::client_settings() {
    QFETCH(QByteArray, conf);
    QFETCH(QString, method);
    QFETCH(int, code);
    QFETCH(QString, shape);
    QFETCH(QByteArray, error);
    QFETCH(int, padding);
    write_conf(conf + "\n");
    QVERIFY(start_daemon());

    const ClientRun run = call(method);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(error), run.err.constData());
    // Needed besides the check above, since every text contains the empty one: where no error is
    // expected, standard error has to be empty.
    QCOMPARE(run.err.isEmpty(), error.isEmpty());
    // Spaces are legal before JSON, so the padded answer still has to parse. With a padding of 0
    // both sides are empty.
    QCOMPARE(run.out.left(padding), repeated(' ', padding));
    const QByteArray answer = run.out.mid(padding);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parse);
    if (shape == "none") {
        QVERIFY(run.out.isEmpty());
    } else if (shape == "text") {
        QVERIFY(!answer.trimmed().isEmpty());
        // There has to be some text, and it must not be JSON; an empty answer would fail to parse
        // as well but is ruled out by the line above.
        QVERIFY(parse.error != QJsonParseError::NoError);
    } else {
        QCOMPARE(parse.error, QJsonParseError::NoError);
        QCOMPARE(doc.isObject(), shape == "object");
        QCOMPARE(doc.isArray(), shape == "array");
    }
}

void TestDevnode::answer_files() {
    write_conf("getblockchaininfo_file=chain.json\ngetpeerinfo_file=answers/peers.txt\n");
    // Has to exist before write_file() puts peers.txt into it.
    QVERIFY(QDir(dir()).mkdir("answers"));
    const QByteArray chain = "{\"blocks\": 7, \"headers\": 9}";
    // A byte that is invalid in UTF-8 and a CRLF, to show that the answer passes through daemon
    // and client without being decoded, changed or given another line end.
    const QByteArray peers = "\xFF<html>not json</html>\r\n";
    write_file("chain.json", chain);
    write_file("answers/peers.txt", peers);
    QVERIFY(start_daemon());

    ClientRun run = call("getblockchaininfo");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, chain);
    run = call("getpeerinfo");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, peers);

    // Read again on every call.
    write_file("chain.json", "[]");
    QCOMPARE(call("getblockchaininfo").out, QByteArray("[]"));
    QVERIFY(m_dir->remove("chain.json"));
    run = call("getblockchaininfo");
    // A missing file fails that one call and is reported to the client as an RPC error.
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.startsWith("error code: -1\n"));
}

void TestDevnode::fixed_peers() {
    write_conf("peers=fixed\n");
    QVERIFY(start_daemon());
    const QJsonArray peers = call_json("getpeerinfo").array();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const struct {
        const char* addr;
        bool inbound;
        const char* subver;
        // Seconds since the peer connected, counted back from the moment of the call.
        qint64 age;
    } expected[] = {
        {"203.0.113.7:7447", false, "/Quarnel:1.4.2/", 150},
        {"[2001:db8::7]:7447", true, "/Quarnel:1.4.1/", 30},
        {"127.0.0.1:50000", true, "/Quarnel:1.4.2/", 600},
        {"198.51.100.23:7447", false, "/Quarnel:1.3.0/Ferrule:0.1/", 3600},
    };
    QCOMPARE(peers.size(), 4);
    for (int i = 0; i < peers.size(); ++i) {
        const QJsonObject peer = peers.at(i).toObject();
        QCOMPARE(peer.value("addr").toString(), QString(expected[i].addr));
        // Compared as a JSON value, so a 1 in place of true would fail; toBool() would hide the
        // type.
        QCOMPARE(peer.value("inbound"), QJsonValue(expected[i].inbound));
        QCOMPARE(peer.value("subver").toString(), QString(expected[i].subver));
        const qint64 age = now - static_cast<qint64>(peer.value("conntime").toDouble());
        // Up to 30 seconds may pass between the daemon's reading of the clock and this one. An age
        // of 150 is accepted from 150 to 179.
        QVERIFY(age >= expected[i].age && age < expected[i].age + 30);
    }
}

void TestDevnode::hostile_peers() {
    write_conf("peers=hostile\n");
    QVERIFY(start_daemon());
    const QJsonArray peers = call_json("getpeerinfo").array();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList subvers;
    QList<QJsonValue> inbounds;
    int empty_subver = 0, missing_subver = 0, missing_inbound = 0, missing_conntime = 0;
    int future = 0;
    for (const QJsonValue& value : peers) {
        const QJsonObject peer = value.toObject();
        QVERIFY(QRegularExpression("^(203\\.0\\.113\\.|198\\.51\\.100\\.|\\[2001:db8:)")
                    .match(peer.value("addr").toString())
                    .hasMatch());
        const bool has_subver = peer.contains("subver");
        // toString() gives an empty text for a missing field too, so the presence has to be asked
        // first to count the two cases separately.
        empty_subver += has_subver && peer.value("subver").toString().isEmpty() ? 1 : 0;
        missing_subver += has_subver ? 0 : 1;
        missing_inbound += peer.contains("inbound") ? 0 : 1;
        missing_conntime += peer.contains("conntime") ? 0 : 1;
        // More than 3000 seconds ahead, so a small difference in time cannot count. A missing
        // conntime reads as 0 and is not counted here.
        future += peer.value("conntime").toDouble() > now + 3000 ? 1 : 0;
        subvers << peer.value("subver").toString();
        inbounds << peer.value("inbound");
    }
    QVERIFY(subvers.contains("<b>bold</b>"));
    QVERIFY(subvers.contains("<img src=x>"));
    // 298 letters and two slashes, 300 characters in all.
    QVERIFY(subvers.contains("/" + QString(298, 'A') + "/"));
    QVERIFY(subvers.contains(QString("/Evil\u0001\u001b[31m\t:1.0/")));
    QCOMPARE(empty_subver, 1);
    QCOMPARE(missing_subver, 1);
    QCOMPARE(missing_inbound, 1);
    QCOMPARE(missing_conntime, 1);
    QCOMPARE(future, 1);
    // The last value is a JSON null. It does not equal the undefined value that the peer without
    // the field has put into the list, so a real null must have been sent.
    for (const QJsonValue& inbound : {QJsonValue(0), QJsonValue(1), QJsonValue(""), QJsonValue()})
        QVERIFY(inbounds.contains(inbound));
}

void TestDevnode::local_peers_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("empty");
    QTest::newRow("none") << QByteArray("peers=none\n") << true;
    QTest::newRow("local_only") << QByteArray("peers=local_only\n") << false;
}

void TestDevnode::local_peers() {
    QFETCH(QByteArray, conf);
    QFETCH(bool, empty);
    write_conf(conf);
    QVERIFY(start_daemon());
    const QJsonDocument doc = call_json("getpeerinfo");
    // Tells an empty list from a failed call, whose null document would also give an empty array.
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().isEmpty(), empty);
    for (const QJsonValue& peer : doc.array()) {
        const QString addr = peer.toObject().value("addr").toString();
        QVERIFY2(addr.startsWith("127.0.0.1:") || addr.startsWith("[::1]:"), qPrintable(addr));
    }
}

// The child writes into the daemon's own output; it reports its process id, as the daemon does.
void TestDevnode::spawn_shares_the_output() {
#ifdef Q_OS_WIN
    // cmd cannot tell its own process id: there the child's line is enough.
    write_conf("spawn=C:\\windows\\system32\\cmd.exe /c echo child\n");
    // Anchored to the start of a line, so that the word in "Started child process" does not match.
    const QRegularExpression child("(?:^|\n)child\r?\n");
#else
    // The shell replaces $$ by its own process id, which the test compares with the id in the
    // daemon's line.
    write_conf("spawn=/bin/sh -c \"echo child $$\"\n");
    const QRegularExpression child("(?:^|\n)child (\\d+)\n");
#endif
    QVERIFY(start_daemon());
    const QRegularExpression started("Started child process (\\d+)\n");
    // Waits for both lines together, because two processes write them and either may come first.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString out = QString::fromUtf8(output());
            return started.match(out).hasMatch() && child.match(out).hasMatch();
        },
        10000));
#ifndef Q_OS_WIN
    const QString out = QString::fromUtf8(output());
    QCOMPARE(child.match(out).captured(1), started.match(out).captured(1));
#endif
}

void TestDevnode::silent_writes_nothing() {
    write_conf("silent=1\nemit_crlf=1\n");
    // start_daemon() cannot be used, since it waits for a log line that a silent daemon never
    // writes. The first successful RPC call shows that it is up instead.
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setWorkingDirectory(dir());
    m_daemon->start(DEVNODE_DAEMON, {"-datadir=.", "-printtoconsole", "-debug=net"});
    QVERIFY(m_daemon->waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return call("getblockchaininfo").code == 0; }, 10000));
    stop_as_the_dashboard();
    // A failed check inside stop_as_the_dashboard() does not end this test, so it is asked for
    // here.
    if (QTest::currentTestFailed())
        return;
    // Not even the lines that emit_crlf asks for, nor those of the shutdown, may appear. The
    // process has ended by now, so nothing can follow.
    QCOMPARE(output(), QByteArray());
}

// Runs without a GUI but with an application object, which the event loop behind QProcess, the
// sockets and qWaitFor() needs.
QTEST_GUILESS_MAIN(TestDevnode)
#include "test_devnode.moc"
