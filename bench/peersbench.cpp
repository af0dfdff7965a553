// Feeds the real dashboard, offscreen, a public node's peer list through the development
// node's getpeerinfo_file and the real poller, and measures what the peers table costs the
// GUI thread: its largest stall while lists arrive and the user scrolls, and peak memory.
//   peersbench n [subver|addr MB]   (run on the offscreen platform; scripts/bench does)
// Each new list differs from the one before in every version, so every row shown changes.
#include "bench/peakrss.h"
#include "bench/stallmeter.h"
#include "tests/nodedir.h"
#include "tests/ownsettings.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <future>
#include <vector>

namespace {

constexpr int generations = 6;
constexpr int long_peer = 2; // the peer whose subver or addr is huge, in the first rows

struct Case {
    int peers = 125;
    QString long_field; // "", "subver" or "addr"
    int long_mb = 0;
};

QString address(int i) {
    switch (i % 5) {
    case 0:
        return QStringLiteral("203.0.%1.%2:7447").arg(i / 256 % 256).arg(i % 256);
    case 1:
        return QStringLiteral("[2001:db8::%1]:7447").arg(i, 0, 16);
    case 2:
        return QStringLiteral("ghhnjwq3vw7m5kitoxjsffx4truaqzk772cmudxepcqzmoti%1.onion:7447")
            .arg(i, 8, 10, QLatin1Char('0'));
    case 3:
        return QStringLiteral("fuefcubpjxtqqfoeatdog5e3idvjeigp23u3omy4gqig%1.b32.i2p:0")
            .arg(i, 8, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("198.51.%1.%2:%3")
            .arg(i / 256 % 256)
            .arg(i % 256)
            .arg(49152 + i % 16000);
    }
}

// Writes the list of one generation into its own file, streamed so that a huge field costs
// this process no memory.
bool write_peers(const QDir& dir, const Case& c, int generation) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QFile file(dir.filePath(QStringLiteral("peers.%1.json").arg(generation)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray chunk(1024 * 1024, 'A');
    file.write("[");
    for (int i = 0; i < c.peers; ++i) {
        const bool huge = i == long_peer && c.long_mb > 0;
        file.write(i ? ",\n{" : "{");
        file.write("\"id\":" + QByteArray::number(i) + ",\"addr\":\"");
        if (huge && c.long_field == QLatin1String("addr")) {
            for (int mb = 0; mb < c.long_mb; ++mb)
                file.write(chunk);
            file.write(":7447");
        } else {
            file.write(address(i).toLatin1());
        }
        file.write("\",\"inbound\":");
        file.write(i % 3 ? "true" : "false");
        file.write(",\"subver\":\"/");
        if (huge && c.long_field == QLatin1String("subver")) {
            for (int mb = 0; mb < c.long_mb; ++mb)
                file.write(chunk);
        } else {
            file.write(QStringLiteral("Quarnel:1.4.%1-g%2").arg(i % 10).arg(generation).toLatin1());
        }
        file.write("/\",\"conntime\":" + QByteArray::number(now - 60 - (i * 37) % 86400) +
                   ",\"version\":71205}");
    }
    file.write("]\n");
    return file.error() == QFileDevice::NoError;
}

// The client reads the file on every call; a rename replaces it whole. The node's side of
// the work, so it runs off the GUI thread: replacing a large file can wait for the disk.
std::future<bool> serve_generation(const QDir& dir, int generation) {
    return std::async(std::launch::async, [dir, generation] {
        const QByteArray from =
            QFile::encodeName(dir.filePath(QStringLiteral("peers.%1.json").arg(generation)));
        const QByteArray to = QFile::encodeName(dir.filePath(QStringLiteral("peers.json")));
        return std::rename(from.constData(), to.constData()) == 0;
    });
}

// The versions of the rows on screen, top first.
QStringList versions_shown(const QTableView* view) {
    QStringList shown;
    const int first = view->rowAt(0);
    const int last = view->rowAt(view->viewport()->height() - 1);
    for (int row = first; row >= 0 && row <= (last < 0 ? view->model()->rowCount() - 1 : last);
         ++row)
        shown << view->model()->index(row, 2).data().toString();
    return shown;
}

bool shows_generation(const QTableView* view, int generation) {
    const QString tag = QStringLiteral("-g%1").arg(generation);
    for (const QString& version : versions_shown(view))
        if (version.endsWith(tag))
            return true;
    return false;
}

void wheel(QWidget* viewport, int notches) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_node_types();
    // The window's settings at their defaults, never the user's.
    QTemporaryDir settings;
    OwnSettings::use(settings.path());
    FontSetup::install_substitutes();
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));

    Case c;
    if (argc > 1)
        c.peers = QByteArray(argv[1]).toInt();
    if (argc > 3) {
        c.long_field = QString::fromLatin1(argv[2]);
        c.long_mb = QByteArray(argv[3]).toInt();
    }

    const NodeDir node_dir("catchup_seconds=0\nblock_interval=0\npeers=fixed\n"
                           "getpeerinfo_file=peers.json\n");
    if (!node_dir.valid()) {
        std::fprintf(stderr, "cannot set up the node's directory\n");
        return 1;
    }
    const QDir dir(node_dir.path());
    for (int g = 0; g < generations; ++g) {
        if (!write_peers(dir, c, g)) {
            std::fprintf(stderr, "cannot write the peers files\n");
            return 1;
        }
    }
    int generation = 0;
    std::vector<std::future<bool>> served;
    served.push_back(serve_generation(dir, generation));

    DaemonWorker::Timing timing;
    timing.first_wait_ms = 200;
    timing.cycle_pause_ms = 250;
    MainWindow window(node_dir.on_port(timing));
    // A window maximised on a 1366 x 768 laptop screen.
    window.resize(1366, 728);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    auto* view = window.findChild<QTableView*>(QStringLiteral("peers_view"));
    QScrollBar* bar = view->verticalScrollBar();

    StallMeter stalls;

    bool ok = false;
    QString failure = QStringLiteral("no list arrived");
    QRandomGenerator random(7);
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!shows_generation(view, generation))
            return;
        // The user scrolls a little with the wheel, then drags the handle somewhere.
        wheel(view->viewport(), 3);
        bar->setValue(random.bounded(bar->maximum() + 1));
        if (++generation < generations) {
            served.push_back(serve_generation(dir, generation));
            return;
        }
        // The far end shows the last peer.
        bar->setValue(bar->maximum());
        const QStringList rows = versions_shown(view);
        const QString last =
            QStringLiteral("Quarnel:1.4.%1-g%2").arg((c.peers - 1) % 10).arg(generations - 1);
        const QString shown = rows.isEmpty() ? QStringLiteral("no row") : rows.last();
        ok = shown == last;
        failure = QStringLiteral("the last row shows %1").arg(shown);
        app.quit();
    });

    QTimer::singleShot(120000, &app, &QApplication::quit); // a hung run still ends
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("connect_btn")),
                      Qt::LeftButton);
    stalls.start();
    watch.start();
    app.exec();
    stalls.stop();
    window.close();

    QString what = QStringLiteral("n=%1").arg(c.peers);
    if (c.long_mb > 0)
        what += QStringLiteral(" %1_mb=%2").arg(c.long_field).arg(c.long_mb);
    std::printf("peers: %s max_stall_ms=%.1f peak_rss_mb=%.1f\n", qPrintable(what), stalls.max_ms(),
                peak_rss_kb() / 1024.0);
    if (!ok)
        std::fprintf(stderr, "peers %s: %s\n", qPrintable(what), qPrintable(failure));
    return ok ? 0 : 1;
}
