// The dashboard at rest: the real window with a node that writes nothing and keeps its peers,
// Start pressed, then for a while the CPU the whole process uses and how often each of its
// threads wakes up, from /proc (under wine the wine process's own, through drive Z:).
//   idlebench [seconds [block_s]]   (60 unless told; the first 8 seconds after Start are not
//                                    counted; the node finds a block every block_s seconds,
//                                    1 unless told, 0 for none)
//   idlebench seconds stopped       the same window with Start never pressed
#include "tests/nodedir.h"
#include "tests/ownsettings.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fields of a /proc stat file after the command's name.
QList<QByteArray> stat_fields(const QString& path) {
    const QByteArray stat = read(path);
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// This process's threads in /proc. Under wine /proc/self is the wine server's, which opens
// the files: the wine process is the newest one started under this program's name.
QString task_dir() {
#ifdef Q_OS_WIN
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString found;
    long long newest = -1;
    for (const QString& pid : QDir(QStringLiteral("Z:/proc")).entryList(QDir::Dirs)) {
        const QByteArray program = read("Z:/proc/" + pid + "/cmdline").split('\0').value(0);
        const QList<QByteArray> f = stat_fields("Z:/proc/" + pid + "/stat");
        if (pid.toLongLong() <= 0 || f.size() < 20 ||
            QFileInfo(QString::fromLocal8Bit(program).replace('\\', '/')).fileName() != self)
            continue;
        if (f[19].toLongLong() > newest) {
            newest = f[19].toLongLong();
            found = "Z:/proc/" + pid + "/task";
        }
    }
    return found;
#else
    return QStringLiteral("/proc/self/task");
#endif
}

constexpr double ticks_per_second = 100; // Linux's USER_HZ, the unit of /proc's times

struct ThreadUse {
    QString name;
    long long ticks = 0;   // user and system time
    long long wakeups = 0; // context switches, voluntary or not
};

QMap<long long, ThreadUse> threads(const QString& tasks) {
    QMap<long long, ThreadUse> all;
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = tasks + "/" + id;
        ThreadUse use;
        use.name = QString::fromUtf8(read(dir + "/comm")).trimmed();
        const QList<QByteArray> f = stat_fields(dir + "/stat");
        if (f.size() > 12)
            use.ticks = f[11].toLongLong() + f[12].toLongLong();
        // A wake-up is a sleep that ends: a voluntary switch. The others are preemptions of a
        // thread that was running anyway, which depend on the machine's load.
        for (const QByteArray& line : read(dir + "/status").split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                use.wakeups = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        all.insert(id.toLongLong(), use);
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;

    const QString tasks = task_dir();
    const auto threads = [&] { return ::threads(tasks); };
    const bool stopped = argc > 2 && QByteArray(argv[2]) == "stopped";
    const QByteArray block_s = argc > 2 ? QByteArray::number(QByteArray(argv[2]).toInt()) : "1";
    NodeDir dir("silent=1\npeers=fixed\nblock_interval=" + block_s + "\n");
    if (!dir.valid() || threads().isEmpty()) {
        std::fprintf(stderr, "cannot set up the node's directory, or read %s\n", qPrintable(tasks));
        return 1;
    }
    MainWindow window(dir.on_port(DaemonWorker::Timing()));
    window.show();
    const QMap<long long, ThreadUse> before_start = threads();
    if (!stopped)
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                          Qt::LeftButton);

    // The event loop alone runs meanwhile, as in the dashboard.
    QMap<long long, ThreadUse> first;
    QElapsedTimer clock;
    QTimer::singleShot(8000, [&] {
        first = threads();
        clock.start();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    const QMap<long long, ThreadUse> last = threads();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    window.close();

    long long ticks = 0;
    for (auto it = last.begin(); it != last.end(); ++it)
        ticks += it->ticks - first.value(it.key()).ticks;
    std::printf("idle: %.0f s, %.2f %% of a core\n", elapsed,
                100.0 * ticks / ticks_per_second / elapsed);
    // The supervisor's threads are the ones Start added, the reader first. Under wine they
    // carry no names of their own.
    int added = 0;
    const long long gui_thread = last.isEmpty() ? -1 : last.firstKey(); // the process's first
    for (auto it = last.begin(); it != last.end(); ++it) {
        const bool is_new = !before_start.contains(it.key());
        QString name = it->name;
        if (is_new && (name.isEmpty() || name.endsWith(QLatin1String(".ex"))))
            name = added == 0 ? QStringLiteral("LogReader?") : added == 1 ? "RPCPoller?" : name;
        added += is_new;
        const double wakeups = (it->wakeups - first.value(it.key()).wakeups) / elapsed;
        if (is_new || wakeups >= 1 || it.key() == gui_thread)
            std::printf("  thread %lld %-16s %7.1f wake-ups/s %6.2f %% of a core\n", it.key(),
                        qPrintable(name), wakeups,
                        100.0 * (it->ticks - first.value(it.key()).ticks) / ticks_per_second /
                            elapsed);
    }
    return 0;
}
