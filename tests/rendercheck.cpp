// Renders the window offscreen as a user sees it, at 100, 125, 150 and 200 %, in three
// states, and compares such pictures with references kept in the tree (tests/renders/):
//   rendercheck render DIR          writes idle-100.png ... stopped-200.png into DIR
//   rendercheck compare REF NEW     compares every picture of REF with NEW's; non-zero if any
//                                   differs more than allowed, with a diff-*.png beside NEW's
//   rendercheck rows                shows two peer rows on the platform it runs on and says
//                                   how high they are drawn, and their emoji, in pixels
// The states: idle; running with five peers and the console full; stopped. What changes from
// run to run is fixed: the peers come from the development node's scripted answer with ages
// in the middle of a minute, the console's lines are fixed and its time stamps read 12:00:00.
// Outside the peers panel a picture must stay identical; inside it, anti-aliasing may move at
// most 1 % of its pixels by at most 24 levels per channel. Each picture carries the panel's
// rectangle in device pixels as its text "peers_panel". Qt fixes the scale at start-up, so
// each scale renders in a child process whose offscreen screen claims that density.
#include "nodedir.h"
#include "ui/displaysetup.h"
#include "ui/mainwindow.h"
#include "ui/peeritem.h"
#include "ui/peerstable.h"
#include "ui/theme.h"
#include "windowtest.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

const int kScales[] = {100, 125, 150, 200};
const char* const kStates[] = {"idle", "running", "stopped"};
constexpr int kMaxChannelDiff = 24;
constexpr double kMaxDifferingShare = 0.01;

void say(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool wait_for(const std::function<bool()>& condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Five peers: both directions, an onion name and a version longer than its column.
QByteArray peers_answer() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Peer {
        const char* addr;
        bool inbound;
        const char* subver;
        int minutes;
    } peers[] = {
        {"203.0.113.7:7447", false, "/Quarnel:1.4.2/", 2},
        {"[2001:db8::7]:7447", true, "/Quarnel:1.4.1/", 1},
        {"ghhnjwq3vw7m5kitoxjsffx4truaqzk772cmudxepcqzmotixp4o4jj7.onion:7447", false,
         "/Quarnel:1.4.2/", 61},
        {"198.51.100.23:7447", false, "/Quarnel:1.3.0-rc1+build.20261218.abcdef0123456789/", 1440},
        {"198.51.100.77:50123", true, "/Quarnel:1.2.0/", 15},
    };
    QByteArray json = "[";
    int id = 0;
    for (const Peer& p : peers) {
        if (id)
            json += ",";
        // Half a minute into its last minute, so the age holds while the picture is taken.
        json +=
            "{\"id\":" + QByteArray::number(id++) + ",\"addr\":\"" + p.addr +
            "\",\"inbound\":" + (p.inbound ? "true" : "false") + ",\"subver\":\"" + p.subver +
            "\",\"version\":70016,\"conntime\":" + QByteArray::number(now - p.minutes * 60 - 30) +
            "}";
    }
    return json + "]";
}

const QByteArray kChainAnswer =
    R"({"chain":"main","blocks":812345,"headers":812345,"verificationprogress":1,)"
    R"("initialblockdownload":false})";

LogBatch filler_lines() {
    LogBatch lines;
    for (int i = 0; i < console_lines; ++i) {
        LogLine line;
        line.level = i % 50 == 7 ? LogLevel::Error : i % 10 == 3 ? LogLevel::Info : LogLevel::Log;
        line.text = i % 4 == 1
                        ? QStringLiteral("UpdateTip: new best=%1 height=%2 version=0x20000000 "
                                         "log2_work=94.21 tx=%3 progress=1.000000 "
                                         "cache=12.5MiB(%4txo)")
                              .arg(QString(64, QLatin1Char("0123456789abcdef"[i % 16])))
                              .arg(811845 + i)
                              .arg(900000 + i * 7)
                              .arg(i * 13)
                        : QStringLiteral("net: received: inv (37 bytes) peer=%1").arg(i % 9);
        lines.append(line);
    }
    return lines;
}

// Every console time stamp reads the same time, in its own format.
void fix_stamps(QWidget* window) {
    auto* console = window->findChild<QPlainTextEdit*>(QStringLiteral("console"));
    QTextDocument* doc = console->document();
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]"));
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!stamp.match(b.text()).hasMatch())
            continue;
        cursor.setPosition(b.position() + 1);
        const QTextCharFormat format = cursor.charFormat();
        cursor.setPosition(b.position());
        cursor.setPosition(b.position() + 10, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("[12:00:00]"), format);
    }
    cursor.endEditBlock();
    QCoreApplication::processEvents();
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
}

// The peers panel: the frame the peers view stands in, in the picture's device pixels.
QRect peers_panel(QWidget* window) {
    QWidget* w = window->findChild<QWidget*>(QStringLiteral("peers_view"));
    while (w && !(qobject_cast<QFrame*>(w) && w->objectName() == QLatin1String("panel")))
        w = w->parentWidget();
    if (!w)
        qFatal("no peers panel");
    const qreal ratio = window->devicePixelRatioF();
    const QRect r(w->mapTo(window, QPoint()), w->size());
    return QRect(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                 QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
}

bool save(QWidget* window, const QString& dir, const char* state, int scale) {
    fix_stamps(window);
    QCoreApplication::processEvents();
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect panel = peers_panel(window);
    image.setText(QStringLiteral("peers_panel"), QStringLiteral("%1,%2,%3,%4")
                                                     .arg(panel.x())
                                                     .arg(panel.y())
                                                     .arg(panel.width())
                                                     .arg(panel.height()));
    const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(state).arg(scale));
    if (!image.save(path, "PNG", 0)) { // 0: the smallest file
        say(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

int table_rows(QWidget* window) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(
        window->findChild<QWidget*>(QStringLiteral("peers_view")));
    return table && table->tableInterface() ? table->tableInterface()->rowCount() : -1;
}

// Renders this process's scale in its three states.
int render_here(const QString& dir, int scale) {
    NodeDir node("silent=1\ngetpeerinfo_file=peers.json\ngetblockchaininfo_file=chain.json\n");
    if (!node.valid() || !QDir(node.path()).mkdir(QStringLiteral("images")) ||
        !QFile::copy(QStringLiteral(QUARNEL_SOURCE_DIR "/images/qnllogo.png"),
                     node.path("images/qnllogo.png")) ||
        !node.write("peers.json", peers_answer()) || !node.write("chain.json", kChainAnswer)) {
        say(QStringLiteral("cannot set the node's directory up"));
        return 1;
    }
    MainWindow window(node.on_port(WindowTest::fast_timing()));
    window.fit_into(QRect(0, 0, 1000, 1000));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !save(&window, dir, "idle", scale))
        return 1;

    auto* start = window.findChild<QPushButton*>(QStringLiteral("connect_btn"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("disconnect_btn"));
    QTest::mouseClick(start, Qt::LeftButton);
    // The count comes with the poll after the list's.
    auto* count = window.findChild<QWidget*>(QStringLiteral("peers_card"))
                      ->findChild<QLabel*>(QStringLiteral("value_label"));
    if (!wait_for([&] {
            return table_rows(&window) == 5 && count->text() == QLatin1String("5") &&
                   stop->isEnabled();
        })) {
        say(QStringLiteral("the peers did not come"));
        return 1;
    }
    window.append_log_batch(filler_lines());
    QTest::qWait(100);
    if (!save(&window, dir, "running", scale))
        return 1;

    QTest::mouseClick(stop, Qt::LeftButton);
    if (!wait_for([&] { return start->isEnabled() && !stop->isEnabled(); }) ||
        !wait_for([] { return !NodeDir::thread_names().contains(QStringLiteral("RPCPoller")); })) {
        say(QStringLiteral("the node did not stop"));
        return 1;
    }
    // A poll under way at the stop may still have filled the table: the stop's own clearing.
    QCoreApplication::processEvents();
    window.clear_data();
    QTest::qWait(100);
    return save(&window, dir, "stopped", scale) ? 0 : 1;
}

int render(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        say(QStringLiteral("cannot make %1").arg(dir));
        return 1;
    }
    int failed = 0;
    for (int scale : kScales) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(96 * scale / 100));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("render-one"), dir, QString::number(scale)});
        const bool ok = child.waitForFinished(120000) &&
                        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        say(QStringLiteral("render %1 %: %2").arg(scale).arg(ok ? "done" : "FAILED"));
        failed += !ok;
    }
    return failed ? 1 : 0;
}

QRect rect_from(const QString& text) {
    const QStringList v = text.split(QLatin1Char(','));
    return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

// One picture against its reference; says how it differs and draws where.
bool compare_one(const QString& ref_path, const QString& new_path, const QString& diff_path) {
    const QString name = QFileInfo(ref_path).fileName();
    QImage ref(ref_path);
    QImage now(new_path);
    if (now.isNull()) {
        say(QStringLiteral("%1: FAIL, no new picture").arg(name));
        return false;
    }
    const QRect panel = rect_from(ref.text(QStringLiteral("peers_panel")));
    if (ref.size() != now.size() || panel != rect_from(now.text(QStringLiteral("peers_panel")))) {
        say(QStringLiteral("%1: FAIL, size %2x%3 against %4x%5, panel %6 against %7")
                .arg(name)
                .arg(now.width())
                .arg(now.height())
                .arg(ref.width())
                .arg(ref.height())
                .arg(now.text(QStringLiteral("peers_panel")),
                     ref.text(QStringLiteral("peers_panel"))));
        return false;
    }
    ref = ref.convertToFormat(QImage::Format_RGB32);
    now = now.convertToFormat(QImage::Format_RGB32);
    QImage diff =
        now.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    QRect outside_box, inside_box;
    qint64 outside = 0, inside = 0;
    int worst = 0;
    for (int y = 0; y < ref.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < ref.width(); ++x) {
            if (a[x] == b[x])
                continue;
            const int channel =
                qMax(qAbs(qRed(a[x]) - qRed(b[x])),
                     qMax(qAbs(qGreen(a[x]) - qGreen(b[x])), qAbs(qBlue(a[x]) - qBlue(b[x]))));
            d[x] = qRgb(255, 0, 0);
            if (panel.contains(x, y)) {
                ++inside;
                worst = qMax(worst, channel);
                inside_box |= QRect(x, y, 1, 1);
            } else {
                ++outside;
                outside_box |= QRect(x, y, 1, 1);
            }
        }
    }
    const double share =
        panel.isEmpty() ? 0 : double(inside) / (double(panel.width()) * panel.height());
    const bool ok = outside == 0 && share <= kMaxDifferingShare && worst <= kMaxChannelDiff;
    const auto box = [](const QRect& r) {
        return r.isEmpty() ? QStringLiteral("-")
                           : QStringLiteral("%1x%2+%3+%4")
                                 .arg(r.width())
                                 .arg(r.height())
                                 .arg(r.x())
                                 .arg(r.y());
    };
    say(QStringLiteral("%1: %2 outside the panel %3 px (%4); in it %5 px, %6 % (%7), largest "
                       "channel step %8")
            .arg(name, ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL"))
            .arg(outside)
            .arg(box(outside_box))
            .arg(inside)
            .arg(share * 100, 0, 'f', 3)
            .arg(box(inside_box))
            .arg(worst));
    if (outside + inside > 0)
        diff.save(diff_path);
    return ok;
}

int compare(const QString& ref_dir, const QString& new_dir) {
    int failed = 0;
    int seen = 0;
    for (const char* state : kStates)
        for (int scale : kScales) {
            const QString file = QStringLiteral("%1-%2.png").arg(QLatin1String(state)).arg(scale);
            const QString ref = QDir(ref_dir).filePath(file);
            if (!QFileInfo::exists(ref)) {
                say(QStringLiteral("%1: FAIL, no reference").arg(file));
                ++failed;
                continue;
            }
            ++seen;
            failed += !compare_one(ref, QDir(new_dir).filePath(file),
                                   QDir(new_dir).filePath(QStringLiteral("diff-") + file));
        }
    say(QStringLiteral("%1 of %2 pictures as before").arg(seen - failed).arg(seen + 0));
    return failed ? 1 : 0;
}

// The rows as the platform's font engine draws them: the height of the first row's ground
// down the middle of its emoji, the rows' pitch, and the emoji's ink.
int measure_rows() {
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #0A0A0A;"));
    auto* layout = new QVBoxLayout(&window);
    auto* table = new PeersTable;
    table->setStyleSheet(Theme::peers_table_style());
    layout->addWidget(table);
    table->set_peers({{QStringLiteral("203.0.113.7:7447"), QStringLiteral("outbound"),
                       QStringLiteral("Quarnel:1.4.2"), 2},
                      {QStringLiteral("[2001:db8::7]:7447"), QStringLiteral("inbound"),
                       QStringLiteral("Quarnel:1.4.1"), 61}});
    window.resize(700, 300);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(200);
    const QImage image = table->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect cell = PeerItem::cell_rect(table->row_rect(0), 0);
    const QPoint ground = (table->row_rect(0).topLeft() + QPoint(12, 12)) * ratio;
    const QRgb colour = image.pixel(ground);
    int top = ground.y(), bottom = ground.y();
    while (top > 0 && image.pixel(ground.x(), top - 1) == colour)
        --top;
    while (bottom + 1 < image.height() && image.pixel(ground.x(), bottom + 1) == colour)
        ++bottom;
    QRect ink;
    const QRect box(cell.topLeft() * ratio, cell.size() * ratio);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(colour)) > 24)
                ink |= QRect(x, y, 1, 1);
    std::printf("rows: platform=%s ratio=%.2f ground_px=%d pitch_px=%d row_height=%d "
                "emoji_ink=%dx%d box=%dx%d\n",
                qPrintable(QGuiApplication::platformName()), ratio, bottom - top + 1,
                qRound(table->rowHeight(0) * ratio), PeerItem::row_height(), ink.width(),
                ink.height(), box.width(), box.height());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool one = argc == 4 && qstrcmp(argv[1], "render-one") == 0;
    if (!one && !qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        !(argc == 2 && qstrcmp(argv[1], "rows") == 0))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DisplaySetup::before_application();
    QApplication app(argc, argv);
    WindowTest::set_up_application();
    const QStringList args = QCoreApplication::arguments();
    // The node's directory becomes the current one while it renders.
    if (one)
        return render_here(QDir(args[2]).absolutePath(), args[3].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("render"))
        return render(QDir(args[2]).absolutePath());
    if (args.size() == 4 && args[1] == QLatin1String("compare"))
        return compare(args[2], args[3]);
    if (args.size() == 2 && args[1] == QLatin1String("rows"))
        return measure_rows();
    say(QStringLiteral("usage: rendercheck render DIR | compare REF NEW | rows"));
    return 2;
}
