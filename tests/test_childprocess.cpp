// The process layer on its own, with a small helper program as the child, started directly
// and, as the program starts the node, through the node guard.
#include "guard/nodeguard.h"
#include "process/childprocess.h"
#include "rpc/clientcall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The guard's clean-shutdown limit in these tests; only a dying test process would use it.
constexpr int kLimitMs = 2000;

#ifdef Q_OS_WIN
// The platform's terminate request ends a child at once with 1; so does a kill.
constexpr int kTerminated = 1;
constexpr int kKilled = 1;
#else
constexpr int kTerminated = 128 + 15;
constexpr int kKilled = 128 + 9;
#endif

// The bytes the helper prints for each argument it was handed.
QByteArray hex_lines(const QStringList& args) {
    QByteArray out;
    for (const QString& a : args) {
#ifdef Q_OS_WIN
        out += a.toUtf8().toHex() + '\n';
#else
        out += a.toLocal8Bit().toHex() + '\n';
#endif
    }
    return out;
}

// Reads until the output holds until (to its end when empty) or 20 seconds pass.
QByteArray read_output(ChildProcess& child, const QByteArray& until = QByteArray()) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    QString error;
    while (clock.elapsed() < 20000 && (until.isEmpty() || !out.contains(until))) {
        const long long n = child.read(buffer, sizeof buffer, 100, &error);
        if (n == ChildProcess::EndOfStream || n == ChildProcess::ReadFailed)
            break;
        if (n > 0)
            out.append(buffer, static_cast<int>(n));
    }
    return out;
}

#ifndef Q_OS_WIN
// Processes alive, zombies aside, that run the helper.
int helpers_alive() {
    const QString helper = QFileInfo(QStringLiteral(CHILD_HELPER)).canonicalFilePath();
    int n = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (entry.toLongLong() <= 0 || QFile::symLinkTarget("/proc/" + entry + "/exe") != helper ||
            !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        n += s.mid(s.lastIndexOf(')') + 2, 1) != "Z" ? 1 : 0;
    }
    return n;
}
#endif

// Reads until the end of the output; false when 20 seconds pass first.
bool reaches_end(ChildProcess& child) {
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    QString error;
    while (clock.elapsed() < 20000) {
        const long long n = child.read(buffer, sizeof buffer, 100, &error);
        if (n == ChildProcess::EndOfStream)
            return true;
        if (n == ChildProcess::ReadFailed)
            return false;
    }
    return false;
}

// True while a process with this id runs (on Linux: and is no zombie).
bool alive(long long pid) {
#ifdef Q_OS_WIN
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
#endif
}

} // namespace

Q_DECLARE_METATYPE(ChildProcess::Output)
Q_DECLARE_METATYPE(ClientCall::Outcome)
Q_DECLARE_METATYPE(ChildProcess::Console)

class TestChildProcess : public QObject {
    Q_OBJECT
private slots:
    // What a child prints, and how it ends.
    void runs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<ChildProcess::Output>("mode");
        QTest::addColumn<QString>("end"); // "itself", "terminate" or "kill"
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("guarded");
        for (bool guarded : {false, true})
            add_runs(guarded);
#ifndef Q_OS_WIN
        // Only the standard handles reach the child, though this process holds more.
        QTest::newRow("descriptors") << QStringList{"fds"} << ChildProcess::Output::Merged
                                     << "itself" << QByteArray("fds 0 1 2\n") << 0 << false;
        QTest::newRow("descriptors, guarded") << QStringList{"fds"} << ChildProcess::Output::Merged
                                              << "itself" << QByteArray("fds 0 1 2\n") << 0 << true;
        // The started process has ended; the copy it detached still runs and is the child
        // now: the terminate request ends it, and its status is the child's.
        QTest::newRow("detached copy, guarded")
            << QStringList{"detach"} << ChildProcess::Output::Merged << "terminate"
            << QByteArray("ready\n") << kTerminated << true;
#endif
    }
    static void add_runs(bool guarded) {
        const char* suffix = guarded ? ", guarded" : "";
        const auto merged = ChildProcess::Output::Merged;
        QTest::addRow("merged output%s", suffix) << QStringList{"output"} << merged << "itself"
                                                 << QByteArray("out\nerr\n") << 0 << guarded;
        QTest::addRow("standard output only%s", suffix)
            << QStringList{"output"} << ChildProcess::Output::StdoutOnly << "itself"
            << QByteArray("out\n") << 0 << guarded;
        QTest::addRow("null input%s", suffix) << QStringList{"stdin"} << merged << "itself"
                                              << QByteArray("stdin 0\n") << 0 << guarded;
        // As this process has it now, though it changed after the guard was started.
        QTest::addRow("environment%s", suffix)
            << QStringList{"env", "QUARNEL_CHILD_MARK"} << merged << "itself"
            << QByteArray("set later\n") << 0 << guarded;
        QTest::addRow("exit status%s", suffix)
            << QStringList{"exit", "3"} << merged << "itself" << QByteArray() << 3 << guarded;
        QTest::addRow("terminate%s", suffix) << QStringList{"sleep"} << merged << "terminate"
                                             << QByteArray("ready\n") << kTerminated << guarded;
        QTest::addRow("kill%s", suffix) << QStringList{"sleep"} << merged << "kill"
                                        << QByteArray("ready\n") << kKilled << guarded;
        const QStringList awkward{"plain",
                                  "two words",
                                  "",
                                  "say \"hi\"",
                                  "\"",
                                  "back\\slash",
                                  "\\\\server\\share\\",
                                  "ends in a backslash\\",
                                  "slashes before a quote\\\\\"",
                                  "tab\there",
                                  "-datadir=C:\\Program Files\\Quarnel",
                                  QString::fromUtf8("Zürich 東京 🙂")};
        QTest::addRow("arguments read back exactly%s", suffix)
            << (QStringList{"args"} + awkward) << merged << "itself" << hex_lines(awkward) << 0
            << guarded;
    }
    void runs() {
        QFETCH(QStringList, args);
        QFETCH(ChildProcess::Output, mode);
        QFETCH(QString, end);
        QFETCH(QByteArray, output);
        QFETCH(int, code);
        QFETCH(bool, guarded);
#ifndef Q_OS_WIN
        // Held by this process and open across exec.
        const int extra = ::open("/dev/null", O_RDONLY);
#endif
        ChildProcess child;
        if (guarded)
            child.hand_to_guard(kLimitMs);
        QString error;
        QVERIFY2(child.start(QStringLiteral(CHILD_HELPER), args, mode, &error), qPrintable(error));
        QVERIFY(child.pid() > 0);
        QVERIFY2(child.lifetime_warning().isEmpty(), qPrintable(child.lifetime_warning()));
        QByteArray out;
        if (end != "itself") {
            out = read_output(child, output);
            QCOMPARE(out, output);
#ifndef Q_OS_WIN
            if (args.first() == "detach")
                QTRY_VERIFY(::kill(static_cast<pid_t>(child.pid()), 0) != 0);
#endif
            QVERIFY(!child.has_exited());
            QVERIFY(end == "terminate" ? child.terminate() : child.kill());
        }
        out += read_output(child);
        QCOMPARE(out, output);
        QVERIFY(child.wait_for_exit(20000));
        QVERIFY(child.has_exited());
        QCOMPARE(child.exit_code(), code);
        // Nothing is left to end: the status stays the child's own.
        QVERIFY(!child.terminate());
        QVERIFY(!child.kill());
        QCOMPARE(child.exit_code(), code);
#ifndef Q_OS_WIN
        ::close(extra);
#endif
    }

    // Reads that time out while the child is quiet, and a buffer smaller than what came:
    // every byte arrives once, in order.
    void reads_lose_nothing() {
        ChildProcess child;
        QString error;
        QVERIFY(child.start(QStringLiteral(CHILD_HELPER), {"lines", "40", "5"},
                            ChildProcess::Output::Merged, &error));
        QByteArray expected;
        for (int i = 1; i <= 40; ++i)
            expected += QByteArray::number(i) + '\n';
        QByteArray out;
        char piece[3];
        for (long long n = 1; n != ChildProcess::EndOfStream && out.size() <= expected.size();) {
            n = child.read(piece, sizeof piece, 1, &error);
            QVERIFY2(n != ChildProcess::ReadFailed, qPrintable(error));
            if (n > 0)
                out.append(piece, static_cast<int>(n));
        }
        QCOMPARE(out, expected);
        QVERIFY(child.wait_for_exit(20000));
    }

    // What the child starts, here a grandchild that keeps writing into the same pipe, is
    // ended with it however the child ends; then the output ends too.
    void what_it_starts_ends_with_it_data() {
        QTest::addColumn<QString>("end"); // "terminate", "itself", "kill" or "destroy"
        QTest::newRow("terminated") << "terminate";
        QTest::newRow("ended by itself") << "itself";
        QTest::newRow("killed") << "kill";
        QTest::newRow("destroyed while running") << "destroy";
    }
    void what_it_starts_ends_with_it() {
        QFETCH(QString, end);
        auto child = std::make_unique<ChildProcess>();
        QString error;
        QVERIFY(child->start(QStringLiteral(CHILD_HELPER),
                             {"spawn", end == "itself" ? "exit" : "sleep"},
                             ChildProcess::Output::Merged, &error));
        // Its line and the grandchild's ticks, in whichever order they come.
        const QRegularExpression started("(?:^|\n)child (\\d+)\n");
        QByteArray seen;
        QRegularExpressionMatch m;
        for (int i = 0; i < 100 && !(m = started.match(QString::fromLatin1(seen))).hasMatch(); ++i)
            seen += read_output(*child, "\n");
        QVERIFY2(m.hasMatch(), seen.constData());
        const long long grandchild = m.captured(1).toLongLong();
        QVERIFY(alive(grandchild));

        if (end == "destroy") {
            child.reset();
            QTRY_VERIFY(!alive(grandchild));
            return;
        }
        if (end == "terminate")
            QVERIFY(child->terminate());
        if (end == "kill")
            QVERIFY(child->kill());
        QVERIFY(child->wait_for_exit(20000));
#ifdef Q_OS_WIN
        // A kill takes the child's whole job.
        if (end == "kill")
            QTRY_VERIFY(!alive(grandchild));
#endif
        child->end_group(300);
        QTRY_VERIFY(!alive(grandchild));
        QVERIFY(reaches_end(*child));
    }

#ifdef Q_OS_WIN
    // A program that starts nothing may go without a console, so that no console host is
    // started for it; one that may start others gets a hidden console they share.
    void console_data() {
        QTest::addColumn<ChildProcess::Console>("console");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("hidden") << ChildProcess::Console::Hidden << QByteArray("console yes\n");
        QTest::newRow("none") << ChildProcess::Console::None << QByteArray("console no\n");
    }
    void console() {
        QFETCH(ChildProcess::Console, console);
        QFETCH(QByteArray, output);
        ChildProcess child;
        QString error;
        QVERIFY(child.start(QStringLiteral(CHILD_HELPER), {"console"},
                            ChildProcess::Output::StdoutOnly, &error, console));
        QCOMPARE(read_output(child), output);
        QVERIFY(child.wait_for_exit(20000));
    }
#endif

    void timed_wait() {
        ChildProcess child;
        QString error;
        QVERIFY(child.start(QStringLiteral(CHILD_HELPER), {"sleep"}, ChildProcess::Output::Merged,
                            &error));
        QCOMPARE(read_output(child, "ready\n"), QByteArray("ready\n"));
        QVERIFY(!child.wait_for_exit(50));
        QVERIFY(!child.has_exited());
        QVERIFY(child.terminate());
        QVERIFY(child.wait_for_exit(20000));
    }

    // Another thread may be making a pipe for a child of its own right now; this child must
    // not hold that pipe open.
    void other_pipes_stay_out() {
#ifdef Q_OS_WIN
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        QVERIFY(CreatePipe(&read_end, &write_end, &inherit, 0));
#else
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
#endif
        ChildProcess child;
        QString error;
        QVERIFY(child.start(QStringLiteral(CHILD_HELPER), {"sleep"}, ChildProcess::Output::Merged,
                            &error));
        QCOMPARE(read_output(child, "ready\n"), QByteArray("ready\n"));
#ifdef Q_OS_WIN
        CloseHandle(write_end);
        char byte;
        DWORD n = 0;
        // With the write end held by the sleeping child this would block.
        QVERIFY(!ReadFile(read_end, &byte, 1, &n, nullptr));
        QCOMPARE(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
        CloseHandle(read_end);
#else
        ::close(fds[1]);
        char byte;
        QCOMPARE(::read(fds[0], &byte, 1), ssize_t(0));
        ::close(fds[0]);
#endif
        QVERIFY(child.kill());
        QVERIFY(child.wait_for_exit(20000));
    }

    // The program and its directory may hold spaces and letters beyond ASCII.
    void program_path_with_spaces() {
        QTemporaryDir base;
        const QString dir = base.filePath(QString::fromUtf8("Quarnel Node ü 東京"));
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QString::fromUtf8("/child helper ü.exe");
        QVERIFY(QFile::copy(QStringLiteral(CHILD_HELPER), program));
        const QStringList args{"-datadir=.", dir};
        ChildProcess child;
        QString error;
        QVERIFY2(
            child.start(program, QStringList{"args"} + args, ChildProcess::Output::Merged, &error),
            qPrintable(error));
        QCOMPARE(read_output(child), hex_lines(args));
        QVERIFY(child.wait_for_exit(20000));
        QCOMPARE(child.exit_code(), 0);
    }

    // A client call: its answer, or the limit; and nothing it started outlives it, however
    // it ended. A leftover here holds the client's output and ignores the terminate request.
    void client_call_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<ClientCall::Outcome>("outcome");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("answer") << QStringList{"output"} << ClientCall::Outcome::Finished
                                << QByteArray("out\n");
        QTest::newRow("over the limit")
            << QStringList{"sleep"} << ClientCall::Outcome::TimedOut << QByteArray();
        const QString json = QStringLiteral("{\"blocks\":7}");
        QTest::newRow("answer while a leftover holds the output")
            << QStringList{"leftover", json} << ClientCall::Outcome::Finished << json.toUtf8();
        QTest::newRow("leftover of a call over the limit")
            << QStringList{"leftover", json, "sleep"} << ClientCall::Outcome::TimedOut
            << QByteArray();
    }
    void client_call() {
        QFETCH(QStringList, args);
        QFETCH(ClientCall::Outcome, outcome);
        QFETCH(QByteArray, answer);
        const std::atomic<bool> abort{false};
        // Long enough for any answer on a busy machine; the calls over it wait it out.
        const int limit_ms = outcome == ClientCall::Outcome::TimedOut ? 1500 : 20000;
        const ClientCall::Result r =
            ClientCall::run(QStringLiteral(CHILD_HELPER), args, limit_ms, abort);
        QCOMPARE(r.outcome, outcome);
        if (outcome == ClientCall::Outcome::Finished) {
            QCOMPARE(r.exit_code, 0);
            QCOMPARE(r.output, answer);
        }
#ifndef Q_OS_WIN
        // Windows ends what a client started with the job the process layer gives each run.
        QTRY_COMPARE(helpers_alive(), 0);
#endif
    }

    void unstartable_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<bool>("guarded");
        for (bool guarded : {false, true}) {
            const char* suffix = guarded ? ", guarded" : "";
            QTest::addRow("missing%s", suffix) << QByteArray() << guarded;
            QTest::addRow("not a program%s", suffix) << QByteArray("not a program\n") << guarded;
        }
    }
    void unstartable() {
        QFETCH(QByteArray, content);
        QFETCH(bool, guarded);
        QTemporaryDir dir;
        const QString program = dir.filePath("program.exe");
        if (!content.isEmpty()) {
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
        ChildProcess child;
        if (guarded)
            child.hand_to_guard(kLimitMs);
        QString error;
        QVERIFY(!child.start(program, {"output"}, ChildProcess::Output::Merged, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!child.terminate());
        QVERIFY(!child.kill());
    }
};

int main(int argc, char** argv) {
    NodeGuard::start(); // before Qt starts any thread, as the program does
    qputenv("QUARNEL_CHILD_MARK", "set later");
    QCoreApplication app(argc, argv);
    TestChildProcess test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_childprocess.moc"
