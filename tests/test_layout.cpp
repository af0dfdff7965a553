// The window on the screens users have: each common screen's free area at its scale, with
// the node running. Qt fixes the scale when the application starts, so a case at another
// scale runs again in a child process of this program whose display has that density. The
// offscreen screen takes its density from QT_FONT_DPI, and Qt derives the scale from it as
// from a desktop's, through the rounding the program sets up; the screen itself is 800 x 600,
// so each case hands the window its free area as the program hands it the screen's.
#include "caseinchild.h"
#include "nodedir.h"
#include "run/daemonworker.h"
#include "ui/consoleoutput.h"
#include "ui/displaysetup.h"
#include "ui/mainwindow.h"
#include "ui/peeritem.h"
#include "ui/peerstable.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"
#include "ui/theme.h"
#include "windowtest.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

using WindowTest::fast_timing;
using WindowTest::kConf;
using WindowTest::rect_in;
using WindowTest::visible_rect;

const char kChildMark[] = "QUARNEL_LAYOUT_CHILD";
const QString kDash = QStringLiteral("—");
const QString kWidestIpv4 = QStringLiteral("255.255.255.255:65535");

// A node directory with the logo in it, as the package has it.
bool with_logo(const NodeDir& dir) {
    return dir.valid() && QDir(dir.path()).mkdir(QStringLiteral("images")) &&
           QFile::copy(QStringLiteral(QUARNEL_SOURCE_DIR "/images/qnllogo.png"),
                       dir.path("images/qnllogo.png"));
}

// Whether a label shows all of its text.
bool uncut(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

// Whether an image of device pixels is a 1x picture blown up twice: every 2 x 2 block of one
// colour.
bool blown_up(const QImage& image) {
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y + 1 < x.height(); y += 2)
        for (int c = 0; c + 1 < x.width(); c += 2) {
            const QRgb p = x.pixel(c, y);
            if (x.pixel(c + 1, y) != p || x.pixel(c, y + 1) != p || x.pixel(c + 1, y + 1) != p)
                return false;
        }
    return true;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
public:
    static void initMain() {
        // The offscreen screen claims 100 dpi: the parent process takes a desktop's 96.
        if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
            qputenv("QT_FONT_DPI", "96");
        DisplaySetup::before_application();
    }

private slots:
    void initTestCase();
    void scale_follows_the_display_data();
    void scale_follows_the_display();
    void fits_the_work_area_data();
    void fits_the_work_area();
    void drawn_for_the_device_pixels();
    void console_grows_with_the_window_data();
    void console_grows_with_the_window();
    void hidden_heading_is_not_announced_data();
    void hidden_heading_is_not_announced();

private:
    bool runs_here(int dpi, const QStringList& environment = {});
};

void TestLayout::initTestCase() {
    WindowTest::set_up_application();
}

// Whether the current case runs in this process: it does where its display is this one's;
// otherwise it has run in a child whose display has dpi, and its outcome is this case's.
bool TestLayout::runs_here(int dpi, const QStringList& environment) {
    if (CaseInChild::is_child(kChildMark))
        return true;
    if (dpi == qEnvironmentVariableIntValue("QT_FONT_DPI") && environment.isEmpty())
        return true;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    CaseInChild::run(kChildMark, env);
    return false;
}

void TestLayout::scale_follows_the_display_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 %") << 96 << QStringList() << 1.0;
    QTest::newRow("125 %") << 120 << QStringList() << 1.25;
    QTest::newRow("150 %") << 144 << QStringList() << 1.5;
    QTest::newRow("200 %") << 192 << QStringList() << 2.0;
    QTest::newRow("user's rounding wins")
        << 144 << QStringList{QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY=Round")} << 2.0;
}

// The display's own factor, not a whole number: text and boxes grow together, so the text
// is sized as at 96 dpi in logical pixels. A rounding the user asks for still wins.
void TestLayout::scale_follows_the_display() {
    QFETCH(int, dpi);
    QFETCH(QStringList, environment);
    QFETCH(qreal, scale);
    if (!runs_here(dpi, environment))
        return;
    QCOMPARE(qApp->devicePixelRatio(), scale);
    if (environment.isEmpty())
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
}

void TestLayout::fits_the_work_area_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("roomy"); // at least the window's least size
    QTest::addColumn<int>("rows");   // the console's whole rows, at the least
    // Physical size / scale, less a 48 px taskbar.
    QTest::newRow("1366x768 100%") << QSize(1366, 720) << 96 << true << 20;
    QTest::newRow("1366x768 125%") << QSize(1093, 566) << 120 << true << 8;
    QTest::newRow("1920x1080 100%") << QSize(1920, 1032) << 96 << true << 20;
    QTest::newRow("1920x1080 125%") << QSize(1536, 816) << 120 << true << 20;
    QTest::newRow("1920x1080 150%") << QSize(1280, 672) << 144 << true << 8;
    QTest::newRow("1280x800 100%") << QSize(1280, 752) << 96 << true << 20;
    QTest::newRow("2560x1440 150%") << QSize(1707, 912) << 144 << true << 20;
    QTest::newRow("2880x1800 200%") << QSize(1440, 852) << 192 << true << 20;
    QTest::newRow("3840x2160 150%") << QSize(2560, 1392) << 144 << true << 20;
    QTest::newRow("800x600") << QSize(800, 600) << 96 << true << 8;
    QTest::newRow("640x480") << QSize(640, 480) << 96 << false << 8;
}

// With the node running, the window opens inside the area and shows at once, without any
// scrolling: the three cards with their values, both buttons, the peers table's column
// titles uncut and at least 8 console lines, 20 where the area has room, the newest at the
// bottom. Nothing overlaps.
// Where the area is high enough the layout is the full one, the one a compact window returns
// to when it is made high enough. On a screen smaller than the window's least size the whole
// window scrolls, and still nothing overlaps.
void TestLayout::fits_the_work_area() {
    QFETCH(QSize, area);
    QFETCH(int, dpi);
    QFETCH(bool, roomy);
    QFETCH(int, rows);
    if (!runs_here(dpi))
        return;
    NodeDir dir(kConf);
    QVERIFY(with_logo(dir));
    auto window = std::make_unique<MainWindow>(dir.on_port(fast_timing()));
    QCOMPARE(window->devicePixelRatioF(), dpi / 96.0);
    const QRect work_area(QPoint(), area);
    window->fit_into(work_area);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(work_area.contains(window->frameGeometry()));
    QCOMPARE(window->compact(), window->height() < window->natural_height());
    const auto child = [&](const char* name) {
        auto* found = window->findChild<QWidget*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    };

    QTest::mouseClick(static_cast<QPushButton*>(child("connect_btn")), Qt::LeftButton);
    auto* block_value = child("block_card")->findChild<QLabel*>(QStringLiteral("value_label"));
    auto* peers_value = child("peers_card")->findChild<QLabel*>(QStringLiteral("value_label"));
    QTRY_VERIFY_WITH_TIMEOUT(block_value->text() != kDash, 20000);
    auto* table = static_cast<PeersTable*>(child("peers_view"));
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() > 0, 20000);
    QTRY_VERIFY(peers_value->text() != kDash);
    for (int i = 0; i < 60; ++i)
        window->append_log(QStringLiteral("line %1").arg(i), QStringLiteral("log"));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // What is named shows whole, and no two of them overlap.
    QList<QWidget*> shown;
    for (QWidget* w : WindowTest::always_shown(window.get())) {
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        if (roomy)
            QCOMPARE(visible_rect(w, window.get()), rect_in(w, window.get()));
        shown << w;
    }
    if (child("network_label")->isVisible())
        shown << child("network_label");
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(
                shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]) ||
                    !rect_in(shown[i], window.get()).intersects(rect_in(shown[j], window.get())),
                qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
    auto* window_scroll = static_cast<QScrollArea*>(child("window_scroll"));
    QCOMPARE(window_scroll->horizontalScrollBar()->isVisible(), area.width() < 800);
    QCOMPARE(window_scroll->verticalScrollBar()->isVisible(), false);
    if (!roomy)
        return;
    for (Card* card : WindowTest::cards(window.get()))
        for (QLabel* label : card->findChildren<QLabel*>())
            QVERIFY2(uncut(label) &&
                         visible_rect(label, window.get()) == rect_in(label, window.get()),
                     qPrintable(card->objectName() + ": " + label->text()));
    // Each title whole in its section, which starts where the rows' column does.
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < 4; ++c) {
        const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
        const int room = header->sectionSize(c) -
                         (c == 0 ? PeerItem::cell_rect(QRect(0, 0, 1000, 40), 0).left() : 0);
        QVERIFY2(header->fontMetrics().horizontalAdvance(title) <= room, qPrintable(title));
    }

    // The console follows its newest line and shows at least 8 whole lines of text, the
    // newest among them; a wrapped line counts as the lines it takes.
    auto* console = static_cast<ConsoleOutput*>(child("console"));
    QScrollBar* bar = console->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const QTextDocument* doc = console->document();
    const QRectF view = console->viewport()->rect();
    int lines = 0;
    for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
        doc->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLayout* text = block.layout();
        int inside = 0;
        for (int i = 0; i < text->lineCount(); ++i) {
            // Where the line stands in the view: the console scrolls by lines, not pixels.
            QTextCursor start(block);
            start.setPosition(block.position() + text->lineAt(i).textStart());
            const QRect row = console->cursorRect(start);
            inside += row.top() >= view.top() && row.bottom() <= view.bottom();
        }
        if (block == doc->lastBlock())
            QCOMPARE(inside, text->lineCount());
        lines += inside;
        if (inside < text->lineCount())
            break;
    }
    QVERIFY2(
        lines >= rows,
        qPrintable(
            QStringLiteral("%1 lines in %2 px").arg(lines).arg(console->viewport()->height())));

    // Every address of the node's, and the widest IPv4 address with its port, shows whole.
    const QFontMetrics ip_metrics(Theme::peer_ip().font);
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString ip = table->model()->index(row, 1).data().toString();
        const int width = PeerItem::cell_rect(table->row_rect(row), 1).width();
        QVERIFY2(PeerItem::elided(1, ip, width) == ip, qPrintable(ip));
        QVERIFY(ip_metrics.horizontalAdvance(kWidestIpv4) <= width);
    }

    // Stopped, then made high enough: the compact window is the full layout again, to the
    // pixel, and its console, lower now, still shows the newest line.
    QTest::mouseClick(static_cast<QPushButton*>(child("disconnect_btn")), Qt::LeftButton);
    QTRY_VERIFY(dir.daemon_pids().isEmpty());
    // Stopped once the node's end is reported and Start is back; a poll under way at the stop
    // may still fill the peers table after that, so both windows are shown the same empty one.
    QTRY_VERIFY_WITH_TIMEOUT(child("connect_btn")->isEnabled(), 20000);
    QTRY_VERIFY(!NodeDir::thread_names().contains(QStringLiteral("RPCPoller")));
    QCoreApplication::processEvents();
    window->clear_data();
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
    const QSize high(window->width(), qMax(window->height(), window->natural_height()));
    window->resize(high);
    MainWindow reference(dir.on_port(fast_timing()));
    reference.setAttribute(Qt::WA_DontShowOnScreen);
    reference.resize(high);
    reference.show();
    reference.clear_data();
    QTRY_COMPARE(window->size(), high);
    QVERIFY(!window->compact());
    QCoreApplication::processEvents();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const auto named = [](const QWidget* top) {
        QList<QWidget*> found;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
                w->isVisible() && !qobject_cast<StatusCard*>(w->parentWidget()) &&
                !qobject_cast<SyncCard*>(w->parentWidget()))
                found << w;
        std::sort(found.begin(), found.end(), [top](const QWidget* a, const QWidget* b) {
            return std::make_pair(a->objectName(), rect_in(a, top).topLeft().x()) <
                   std::make_pair(b->objectName(), rect_in(b, top).topLeft().x());
        });
        return found;
    };
    const QList<QWidget*> restored = named(window.get());
    const QList<QWidget*> full = named(&reference);
    QCOMPARE(restored.size(), full.size());
    for (int i = 0; i < full.size(); ++i) {
        QCOMPARE(restored[i]->objectName(), full[i]->objectName());
        const QRect was = rect_in(restored[i], window.get());
        const QRect want = rect_in(full[i], &reference);
        QVERIFY2(was == want, qPrintable(QStringLiteral("%1: %2,%3 %4x%5 instead of %6x%7")
                                             .arg(full[i]->objectName())
                                             .arg(was.x())
                                             .arg(was.y())
                                             .arg(was.width())
                                             .arg(was.height())
                                             .arg(want.width())
                                             .arg(want.height())));
    }
    window.reset();
    QTRY_VERIFY(dir.daemon_pids().isEmpty());
}

void TestLayout::console_grows_with_the_window_data() {
    QTest::addColumn<int>("dpi");
    QTest::newRow("100 %") << 96;
    QTest::newRow("125 %") << 120;
    QTest::newRow("150 %") << 144;
    QTest::newRow("200 %") << 192;
}

// Made higher a pixel at a time, from its least height to 1200, the window never gives its
// console less height, as a screen reader measures it, and passes from the compact layout to
// the full one on the way.
void TestLayout::console_grows_with_the_window() {
    QFETCH(int, dpi);
    if (!runs_here(dpi))
        return;
    MainWindow window(fast_timing());
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* console = QAccessible::queryAccessibleInterface(
        window.findChild<QWidget*>(QStringLiteral("console")));
    QVERIFY(console);
    QVERIFY(window.natural_height() < 1200);
    int before = 0;
    QSet<bool> layouts;
    for (int height = 600; height <= 1200; ++height) {
        window.resize(1000, height);
        QTRY_COMPARE(window.height(), height);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const int now = console->rect().height();
        QVERIFY2(
            now >= before,
            qPrintable(QStringLiteral("at %1 px: %2 after %3").arg(height).arg(now).arg(before)));
        before = now;
        layouts << window.compact();
    }
    QCOMPARE(layouts.size(), 2);
}

void TestLayout::hidden_heading_is_not_announced_data() {
    QTest::addColumn<bool>("compact");
    QTest::newRow("compact") << true;
    QTest::newRow("full") << false;
}

// The compact layout hides the "Network Status" heading: a screen reader walking the tree
// finds it only where it shows, and the tree holds together either way.
void TestLayout::hidden_heading_is_not_announced() {
    QFETCH(bool, compact);
    MainWindow window(fast_timing());
    window.fit_into(QRect(0, 0, 1000, 1300));
    if (compact)
        window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.compact(), compact);
    int headings = 0;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* i = pending.takeFirst();
        if (i->text(QAccessible::Name) == QLatin1String("Network Status"))
            ++headings;
        for (int c = 0; c < i->childCount(); ++c) {
            QAccessibleInterface* child = i->child(c);
            QVERIFY(child);
            QCOMPARE(i->indexOfChild(child), c);
            QCOMPARE(child->parent(), i);
            pending << child;
        }
    }
    QCOMPARE(headings, compact ? 0 : 1);
}

// At 200 % the logo and a peer's direction emoji are drawn from pictures of the screen's own
// pixels, not from 1x pictures blown up.
void TestLayout::drawn_for_the_device_pixels() {
    if (!runs_here(192))
        return;
    NodeDir dir(kConf);
    QVERIFY(with_logo(dir));
    MainWindow window(dir.on_port(fast_timing()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* logo = window.findChild<QLabel*>(QStringLiteral("logo_label"));
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).devicePixelRatio(), 2.0);
    const QImage drawn_logo = logo->grab().toImage();
    QCOMPARE(drawn_logo.size(), logo->size() * 2);
    QVERIFY(!blown_up(drawn_logo));

    window.update_peers_list({PeerEntry{QStringLiteral("203.0.113.7:7447"),
                                        QStringLiteral("outbound"), QStringLiteral("v"), 1}});
    auto* table = window.findChild<PeersTable*>(QStringLiteral("peers_view"));
    QCoreApplication::processEvents();
    const QRect emoji = PeerItem::cell_rect(table->row_rect(0), 0);
    const QImage drawn_emoji = table->grab(emoji).toImage();
    QCOMPARE(drawn_emoji.size(), emoji.size() * 2);
    QVERIFY(!blown_up(drawn_emoji));
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
