/*
 * Drives the main window with clicks, close requests and direct calls, and checks what its widgets
 * show. For each test run init prepares a node directory, make_window builds a window on that
 * directory's port, and cleanup destroys the window, waits until no daemon is left and then drops
 * the directory. Some tests feed the window by hand through update_status_info, update_peers_list
 * and append_log. Others start a daemon process, steer it by lines in its conf, and wait with the
 * QTRY macros, because its output and answers arrive through the event loop.
 */
#include "base/nodetypes.h"
#include "consoletext.h"
#include "nodedir.h"
#include "run/daemonworker.h"
#include "ui/consoleoutput.h"
#include "ui/mainwindow.h"
#include "ui/peeritem.h"
#include "ui/peerstable.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"
#include "ui/theme.h"
#include "ui/thinbar.h"
#include "windowtest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>
#ifdef Q_OS_WIN
#include <QAbstractEventDispatcher>
#include <windows.h>
#endif

// Lets a SyncState travel in a QVariant, which the test data table needs for the "sync" column and
// its QFETCH.
Q_DECLARE_METATYPE(SyncState)

namespace {

// What a card shows while it has no value.
const QString kDash = QStringLiteral("—");
const QString kBanner = QStringLiteral("=== Starting Quarnel Node ===");
using WindowTest::fast_timing;
using WindowTest::kConf;
using WindowTest::rect_in;
using WindowTest::visible_rect;

// n peers on documentation addresses, a few with long onion and I2P names.
PeerList sample_peers(int n, const QString& version_tag = QStringLiteral("1.4")) {
    const QStringList hosts = {
        QStringLiteral("203.0.113.%1"), QStringLiteral("2001:db8::%1"),
        QStringLiteral("ghhnjwq3vw7m5kitoxjsffx4truaqzk772cmudxepcqzmotixp4o4j%1.onion"),
        QStringLiteral("fuefcubpjxtqqfoeatdog5e3idvjeigp23u3omy4gqigr6m7ou7%1.b32.i2p"),
        QStringLiteral("198.51.100.%1")};
    PeerList peers;
    // The number makes each peer distinct and predictable. Peer 7 gets hosts[7 % 5], the onion
    // name ending in 7, is "inbound" because 7 % 3 is not 0, and has version "Quarnel:1.4.7" and 8
    // as its last field.
    for (int i = 0; i < n; ++i)
        peers.append({hosts[i % hosts.size()].arg(i), i % 3 ? "inbound" : "outbound",
                      QStringLiteral("Quarnel:%1.%2").arg(version_tag).arg(i), i + 1});
    return peers;
}

} // namespace

// QtTest runs the private slots in the order declared here. The helpers stand under plain private,
// so they are not taken for tests.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void production_defaults();
    void fonts_have_substitutes();
    void initial_state();
    void images_shown_when_present();
    void status_info_formats_values_data();
    void status_info_formats_values();
    void log_levels_pick_colours_data();
    void log_levels_pick_colours();
    void log_batch_keeps_order_and_colours();
    void peers_list_is_rebuilt();
    void peers_table_scales();
    void header_lines_up_with_rows_data();
    void header_lines_up_with_rows();
    void layout_never_overlaps_data();
    void layout_never_overlaps();
    void cards_show_their_texts_whole_data();
    void cards_show_their_texts_whole();
    void window_fits_the_screen();
    void start_and_stop_with_the_buttons();
    void start_with_daemon_missing();
    void close_waits_for_the_node_data();
    void close_waits_for_the_node();
    void session_end_waits_for_the_node();
    void destroy_while_running_leaves_no_daemon_data();
    void destroy_while_running_leaves_no_daemon();
    void close_while_idle();
    void stopping_state_shows_at_once_and_counts();
    void force_stop_data();
    void force_stop();
    void kill_after_a_close_keeps_the_window_data();
    void kill_after_a_close_keeps_the_window();
    void starting_state_data();
    void starting_state();
    void progress_matches_the_node();
    void peers_card_counts_the_table();
    void outside_text_cannot_pretend();

private:
    MainWindow* make_window(DaemonWorker::Timing timing = fast_timing(),
                            QSize size = QSize(1000, 650));
    template <class T> T* child(const char* name) const;
    QString card_value(const char* card) const;
    QStringList console_lines() const;
    QStringList console_messages() const;
    QString console_color(const QString& message) const;
    PeersTable* table() const;
    int peer_count() const;
    QStringList column_texts(int column) const;
    QList<int> rows_on_screen() const;
    QLabel* placeholder() const;
    void start_and_wait_running();
    QString sync_text() const;
    QString sync_dot() const;
    QMessageBox* force_dialog() const;

    // Declared before the window, so that if both are still set when the test object goes, the
    // window is destroyed first and the directory outlives it.
    std::unique_ptr<NodeDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindow::initTestCase() {
    WindowTest::set_up_application();
}

// Runs before each test and each data row, so no row sees files or conf lines left by another. If
// the check fails, QtTest does not run the test.
void TestMainWindow::init() {
    dir = std::make_unique<NodeDir>(kConf);
    QVERIFY(dir->valid());
}

void TestMainWindow::cleanup() {
    // On failure the console's text goes into the test log. This has to come before the reset,
    // because console_lines reads the window.
    if (QTest::currentTestFailed() && window)
        qWarning().noquote() << "console:\n" + console_lines().join(QLatin1Char('\n'));
    // The order matters: the window may still have a daemon running, so it goes first. The
    // directory follows once no daemon process is left in it.
    window.reset();
    QTRY_VERIFY(dir->daemon_pids().isEmpty());
    dir.reset();
}

// The offscreen screen is 800 x 600, so the window opens smaller there than on a desktop;
// the tests lay it out at the size they name.
MainWindow* TestMainWindow::make_window(DaemonWorker::Timing timing, QSize size) {
    // The member owns the window; the returned pointer is a convenience and must not be deleted. A
    // second call in one test replaces the first window, as the session end test does.
    window = std::make_unique<MainWindow>(dir->on_port(timing));
    window->resize(size);
    window->show();
    // Warns instead of failing, since QVERIFY returns without a value and so cannot stand in a
    // function that returns a pointer.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window.get();
}

template <class T> T* TestMainWindow::child(const char* name) const {
    return WindowTest::child<T>(window.get(), name);
}

QString TestMainWindow::card_value(const char* card) const {
    // Searches from the card, not from the window: the value labels of all cards share one object
    // name.
    return child<StatusCard>(card)->findChild<QLabel*>(QStringLiteral("value_label"))->text();
}

QStringList TestMainWindow::console_lines() const {
    const QString text = child<ConsoleOutput>("console")->toPlainText();
    // Splitting an empty string would give a list with one empty line, so an empty console is
    // handled apart and counts as no lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The console's lines without their time stamps.
QStringList TestMainWindow::console_messages() const {
    QStringList messages;
    for (const QString& line : console_lines())
        messages << console_message(line);
    return messages;
}

// The colour of the newest console line showing exactly this message after its time stamp.
QString TestMainWindow::console_color(const QString& message) const {
    const QTextDocument* doc = child<ConsoleOutput>("console")->document();
    for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
        if (console_message(block.text()) != message)
            continue;
        // end() stands behind the last fragment, so one step back reaches the piece that closes
        // the line. Its colour is the message's, whatever the time stamp in front of it has.
        QTextBlock::iterator it = block.end();
        --it;
        return it.fragment().charFormat().foreground().color().name().toUpper();
    }
    // A null string matches no colour. A test can therefore wait on this method with QTRY_COMPARE
    // until the line appears.
    return QString();
}

PeersTable* TestMainWindow::table() const {
    return child<PeersTable>("peers_view");
}

int TestMainWindow::peer_count() const {
    return table()->model()->rowCount();
}

// A column's texts, row by row, as the table holds them.
QStringList TestMainWindow::column_texts(int column) const {
    QStringList texts;
    // Reads the model, so the texts come in full even where the view draws them shortened.
    const QAbstractItemModel* model = table()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// The rows the view shows, wholly or in part, top first.
QList<int> TestMainWindow::rows_on_screen() const {
    QList<int> rows;
    const PeersTable* view = table();
    // rowAt gives -1 when there are no rows, which ends the loop at once with an empty list. With
    // a view 100 px high, rows of 40 px and a scroll offset of 20, the tops lie at -20, 20, 60 and
    // 100, so three rows count as shown.
    for (int row = view->rowAt(0);
         row >= 0 && view->rowViewportPosition(row) < view->viewport()->height(); ++row) {
        rows << row;
        // Without this stop a list shorter than the view would go on past its last row, for which
        // Qt gives the position -1, and that passes the height test.
        if (row + 1 >= view->model()->rowCount())
            break;
    }
    return rows;
}

// The "No active peers" label while it shows.
QLabel* TestMainWindow::placeholder() const {
    auto* label = child<QLabel>("peers_placeholder");
    // A null result means hidden, so the tests use the pointer itself as the check. isVisible also
    // needs the window to be shown, which make_window sees to.
    return label->isVisible() ? label : nullptr;
}

void TestMainWindow::start_and_wait_running() {
    auto* start = child<QPushButton>("connect_btn");
    QTest::mouseClick(start, Qt::LeftButton);
    // The idle button carries this same text, but the click changes it to "◐ Starting…" before it
    // returns, so the wait ends when the start is over. The disabled button checked next tells a
    // running node from a failed start, which would enable it again.
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("+ Start Node"), 20000);
    QVERIFY(!start->isEnabled());
    QCOMPARE(dir->daemons(), 1);
}

void TestMainWindow::fonts_have_substitutes() {
    const QStringList families = QFontDatabase().families();
    if (families.contains(QStringLiteral("Segoe UI")) && families.contains("Consolas"))
        QSKIP("both fonts are installed");
    // QFont keeps the family that was asked for, while QFontInfo names the one in use after
    // substitution. A family that is installed is skipped, as no substitute comes into play for
    // it.
    if (!families.contains(QStringLiteral("Segoe UI")))
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Segoe UI"))).family(),
                 QStringLiteral("Open Sans"));
    if (!families.contains(QStringLiteral("Consolas")))
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Consolas"))).family(),
                 QStringLiteral("Inconsolata"));
}

void TestMainWindow::initial_state() {
    make_window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node"));
    QCOMPARE(card_value("block_card"), kDash);
    QCOMPARE(card_value("peers_card"), kDash);
    auto* sync = child<SyncCard>("sync_card");
    QCOMPARE(sync->findChild<QLabel*>(QStringLiteral("status_label"))->text(), kDash);
    QVERIFY(
        sync->findChild<QLabel*>(QStringLiteral("status_dot"))->styleSheet().contains("#6B7280"));
    QVERIFY(console_lines().isEmpty());
    QCOMPARE(peer_count(), 0);
    // No list has come yet, which is not the same as an empty list: "No active peers" shows only
    // after the node could have said so.
    QVERIFY(!placeholder());

    auto* start = child<QPushButton>("connect_btn");
    auto* stop = child<QPushButton>("disconnect_btn");
    QCOMPARE(start->text(), QStringLiteral("+ Start Node"));
    QVERIFY(start->isEnabled());
    QCOMPARE(stop->text(), QStringLiteral("– Stop Node"));
    QVERIFY(!stop->isEnabled());

    // Neither image is in the directory.
    auto* logo = child<QLabel>("logo_label");
    QCOMPARE(logo->text(), QStringLiteral("Q"));
    QVERIFY(logo->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(window->windowIcon().isNull());
}

void TestMainWindow::images_shown_when_present() {
    const QString images = QStringLiteral(QUARNEL_SOURCE_DIR "/images/");
    if (!QFileInfo::exists(images + "qnllogo.png") || !QFileInfo::exists(images + "favicon.ico"))
        QSKIP("the images are not in the source tree");
    // The images have to lie in the node directory before the window is built; initial_state
    // covers the window without them.
    QVERIFY(QDir(dir->path()).mkdir("images"));
    QVERIFY(QFile::copy(images + "qnllogo.png", dir->path("images/qnllogo.png")));
    QVERIFY(QFile::copy(images + "favicon.ico", dir->path("favicon.ico")));
    make_window();

    auto* logo = child<QLabel>("logo_label");
    QVERIFY(logo->text().isEmpty());
    const QSize size = logo->pixmap(Qt::ReturnByValue).size();
    QVERIFY(size.width() <= 40 && size.height() <= 40);
    // The logo is scaled to fit a box of 40 x 40 with its longer side filling it. An image of 200
    // x 100 would come out as 40 x 20.
    QCOMPARE(qMax(size.width(), size.height()), 40);
    QVERIFY(!window->windowIcon().isNull());
}

void TestMainWindow::status_info_formats_values_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("peers");
    QTest::addColumn<SyncState>("sync");
    QTest::addColumn<QString>("block_text");
    QTest::addColumn<QString>("peers_text");
    QTest::addColumn<QString>("sync_text");

    // Zero means different things on the two cards: height 0 shows as the dash, while 0 peers is a
    // count and shows as "0". An Unknown sync state reads "Syncing…", the same as Syncing without
    // a percent.
    QTest::newRow("zero") << 0 << 0 << SyncState::Unknown << kDash << "0"
                          << "Syncing…";
    QTest::newRow("three digits") << 999 << 8 << SyncState::Synced << "999"
                                  << "8"
                                  << "Synced";
    QTest::newRow("four digits") << 1000 << 1 << SyncState::Syncing << "1,000"
                                 << "1"
                                 << "Syncing…";
    QTest::newRow("seven digits") << 1234567 << 125 << SyncState::Synced << "1,234,567"
                                  << "125"
                                  << "Synced";
    // Negative numbers stand for no value and show as the dash on both cards, without touching the
    // sync text.
    QTest::newRow("negative") << -5 << -1 << SyncState::Synced << kDash << kDash << "Synced";
}

void TestMainWindow::status_info_formats_values() {
    QFETCH(int, block);
    QFETCH(int, peers);
    QFETCH(SyncState, sync);
    make_window();
    // Sets the running state by hand, so the formatting can be checked without a daemon.
    window->update_button_state(QStringLiteral("running"));
    window->update_status_info(WindowTest::status(block, peers, sync));
    QTEST(card_value("block_card"), "block_text");
    QTEST(card_value("peers_card"), "peers_text");
    QTEST(child<SyncCard>("sync_card")->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
          "sync_text");
}

void TestMainWindow::log_levels_pick_colours_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("color");
    QTest::newRow("error") << "error"
                           << "#FF6B6B";
    QTest::newRow("info") << "info"
                          << "#4ADE80";
    QTest::newRow("log") << "log"
                         << "#A0A0A0";
    // A level the window does not know, or an empty one, falls back to the grey of ordinary log
    // lines.
    QTest::newRow("other") << "warning"
                           << "#A0A0A0";
    QTest::newRow("empty") << ""
                           << "#A0A0A0";
}

void TestMainWindow::log_levels_pick_colours() {
    QFETCH(QString, level);
    make_window();
    // The tags have to stay visible. Were the text taken as HTML, the console would hold "a line",
    // and console_color would find no line to match.
    window->append_log(QStringLiteral("a <b>line</b>"), level);
    QCOMPARE(console_lines().size(), 1);
    QTEST(console_color(QStringLiteral("a <b>line</b>")), "color");
}

void TestMainWindow::log_batch_keeps_order_and_colours() {
    make_window();
    // One call carries three levels, so each line has to keep its own colour and not take that of
    // its neighbour.
    window->append_log_batch(
        {{"first", LogLevel::Log}, {"second", LogLevel::Error}, {"third", LogLevel::Info}});
    QCOMPARE(console_messages(), (QStringList{"first", "second", "third"}));
    QCOMPARE(console_color("first"), QStringLiteral("#A0A0A0"));
    QCOMPARE(console_color("second"), QStringLiteral("#FF6B6B"));
    QCOMPARE(console_color("third"), QStringLiteral("#4ADE80"));
}

void TestMainWindow::peers_list_is_rebuilt() {
    make_window();
    QVERIFY(!placeholder()); // nothing before the first list
    window->update_peers_list({{"10.0.0.1:25172", "outbound", "/Quarnel:1.0.0/", 3},
                               {"10.0.0.2:25172", "inbound", "/Quarnel:1.0.1/", 7}});
    QCOMPARE(column_texts(1), (QStringList{"10.0.0.1:25172", "10.0.0.2:25172"}));
    QVERIFY(!placeholder());
    // The rows stay at the top.
    QCOMPARE(table()->rowViewportPosition(0), 0);

    window->update_peers_list({});
    QCOMPARE(peer_count(), 0);
    QVERIFY(placeholder());
    QCOMPARE(placeholder()->text(), QStringLiteral("No active peers"));
    // Where the rows begin, as wide as they are.
    QWidget* port = table()->viewport();
    QCOMPARE(rect_in(placeholder(), window.get()).topLeft(), rect_in(port, window.get()).topLeft());
    QCOMPARE(placeholder()->width(), port->width());

    // The list replaces the one before and hides the placeholder again; the count and the
    // addresses below would show any row left over.
    window->update_peers_list({{"10.0.0.3:25172", "outbound", "/Quarnel:1.0.2/", 1},
                               {"10.0.0.4:25172", "outbound", "/Quarnel:1.0.2/", 2},
                               {"10.0.0.5:25172", "inbound", "/Quarnel:1.0.2/", 9}});
    QVERIFY(!placeholder());
    QCOMPARE(peer_count(), 3);
    QCOMPARE(column_texts(1), (QStringList{"10.0.0.3:25172", "10.0.0.4:25172", "10.0.0.5:25172"}));
}

namespace {
// Counts the cells it draws.
class CountingItem : public PeerItem {
public:
    using PeerItem::PeerItem;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++cells;
        PeerItem::paint(painter, option, index);
    }
    // Mutable because paint is const. The view calls paint once for each cell it draws, so this
    // counts cells, not rows.
    mutable int cells = 0;
};
} // namespace

// A public node's peer list: the rows drawn are those the view shows, whatever the list's
// length, every row is as high as the next, and scrolling reaches every peer.
void TestMainWindow::peers_table_scales() {
    make_window();
    PeersTable* view = table();
    QScrollBar* bar = view->verticalScrollBar();
    // setItemDelegate does not take ownership, so the view is made the parent and deletes the
    // delegate with itself.
    auto* counting = new CountingItem(view);
    view->setItemDelegate(counting);

    const PeerList many = sample_peers(10000);
    window->update_peers_list(many);
    QTRY_VERIFY(bar->isVisible());
    const int pitch = view->rowHeight(0);
    QVERIFY(pitch >= 40);
    QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // The last row's top sits at exactly 9999 times the height of the first row, which holds if
    // the rows above it add up to the same height each.
    QCOMPARE(view->rowViewportPosition(9999), 9999 * pitch);
    // repaint draws before it returns, so with the counter reset just before it the count covers
    // this one paint.
    counting->cells = 0;
    view->viewport()->repaint();
    // Two rows are added for those partly visible at the top and bottom. A view of 300 px with
    // rows of 44 px gives 6 + 2 = 8 rows, so at most 32 cells at four to a row.
    const int shown = view->viewport()->height() / pitch + 2;
    QVERIFY2(counting->cells > 0 && counting->cells <= shown * 4,
             qPrintable(QString::number(counting->cells)));
    for (int row : rows_on_screen())
        QCOMPARE(view->model()->index(row, 2).data().toString(), many[row].version);
    QCOMPARE(view->rowAt(0), 0);
    QCOMPARE(view->model()->index(0, 1).data().toString(), many[0].ip);
    // The gap below the last row scrolls with it.
    QCOMPARE(bar->maximum(), 10000 * pitch - view->viewport()->height());
    QVERIFY(!view->horizontalScrollBar()->isVisible());

    // The far end shows the last peer wholly, at the bottom of the view.
    bar->setValue(bar->maximum());
    QCOMPARE(rows_on_screen().last(), 9999);
    QCOMPARE(view->rowViewportPosition(9999) + pitch, view->viewport()->height());
    // Part-way down, the top row is the peer at that offset.
    bar->setValue(pitch * 5000 + pitch / 2);
    QCOMPARE(view->rowAt(0), 5000);

    // A new list of the same length keeps the place and shows its texts there.
    const PeerList newer = sample_peers(10000, QStringLiteral("1.5"));
    window->update_peers_list(newer);
    QCOMPARE(view->rowAt(0), 5000);
    QCOMPARE(view->model()->index(5000, 2).data().toString(), newer[5000].version);
    QTRY_COMPARE(view->row_rect(5000).width(), view->viewport()->width());

    // A short list: its rows at the top, no scroll bar.
    const PeerList few = sample_peers(3);
    // The scroll offset of the long list is far too large for three rows and has to come back to
    // 0, or the view would show nothing.
    window->update_peers_list(few);
    QCOMPARE(peer_count(), 3);
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY(!bar->isVisible());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(view->model()->index(i, 2).data().toString(), few[i].version);
    QCOMPARE(view->rowViewportPosition(0), 0);
}

void TestMainWindow::header_lines_up_with_rows_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("peers");
    QTest::newRow("few peers") << QSize(1000, 650) << 3;
    // The scroll bar takes width from the rows, and the header has to follow; with few peers there
    // is none.
    QTest::newRow("scroll bar shown") << QSize(1000, 650) << 200;
    QTest::newRow("smallest window") << QSize(800, 600) << 200;
    QTest::newRow("laptop screen") << QSize(1366, 728) << 5;
}

// Every column of every row starts where its header label starts, to the pixel, and ends
// where it ends; long addresses shorten with "…" in the middle instead of widening rows.
void TestMainWindow::header_lines_up_with_rows() {
    QFETCH(QSize, size);
    QFETCH(int, peers);
    make_window(fast_timing(), size);
    const PeerList list = sample_peers(peers);
    window->update_peers_list(list);
    PeersTable* view = table();
    // Ten is the dividing line for the rows of this test's data: 3 and 5 peers fit in their
    // windows, 200 do not.
    QTRY_COMPARE(view->verticalScrollBar()->isVisible(), peers > 10);
    QCoreApplication::processEvents();

    // Where the header draws each title, in the window.
    QHeaderView* header = view->horizontalHeader();
    // Asks the style where it puts the label, with an option filled in as for the header itself,
    // so the margins the style adds are counted. The result is moved into window coordinates, in
    // which the cells are compared too.
    const auto title = [&](int section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.orientation = Qt::Horizontal;
        option.position = section == 0   ? QStyleOptionHeader::Beginning
                          : section == 3 ? QStyleOptionHeader::End
                                         : QStyleOptionHeader::Middle;
        option.text = header->model()->headerData(section, Qt::Horizontal).toString();
        option.rect = QRect(header->sectionViewportPosition(section), 0,
                            header->sectionSize(section), header->height());
        const QRect r = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        return r.translated(header->viewport()->mapTo(window.get(), QPoint()));
    };
    const QList<int> rows = rows_on_screen();
    QVERIFY(!rows.isEmpty());
    for (int c = 0; c < 4; ++c) {
        for (int row : rows) {
            // row_rect is taken in the view's coordinates, not the viewport's, hence the mapping
            // from the view.
            const QRect cell = PeerItem::cell_rect(view->row_rect(row), c)
                                   .translated(view->mapTo(window.get(), QPoint()));
            QCOMPARE(cell.left(), title(c).left());
            if (c < 3) // a title may reach into the gap before the next column, no further
                QVERIFY(title(c).right() < PeerItem::cell_rect(view->row_rect(row), c + 1).left() +
                                               view->mapTo(window.get(), QPoint()).x());
        }
    }
    const QFontMetrics ip_metrics(Theme::peer_ip().font);
    for (int row : rows) {
        const QString ip = view->model()->index(row, 1).data().toString();
        QCOMPARE(ip, list[row].ip);
        const int width = PeerItem::cell_rect(view->row_rect(row), 1).width();
        const QString drawn = PeerItem::elided(1, ip, width);
        QVERIFY(ip_metrics.horizontalAdvance(drawn) <= width);
        // The "…" replaces the middle, so the first and last characters of the address have to
        // survive. That keeps the end of a long onion name readable.
        if (drawn != ip) {
            QVERIFY2(drawn.contains(QChar(0x2026)), qPrintable(drawn));
            QVERIFY(ip.startsWith(drawn.left(1)));
            QVERIFY(ip.endsWith(drawn.right(1)));
        }
        QVERIFY(view->row_rect(row).width() <= view->viewport()->width());
    }
    QVERIFY(!view->horizontalScrollBar()->isVisible());
}

void TestMainWindow::layout_never_overlaps_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("1000x650") << QSize(1000, 650);
    QTest::newRow("1366x728") << QSize(1366, 728);
    QTest::newRow("room to spare") << QSize(1366, 1000);
}

// At every size each widget has its room: nothing overlaps, all lies inside the window and
// shows whole, the card values inside their cards and the peer rows compact at the top.
// Below its natural height the window packs tighter instead of hiding the console.
void TestMainWindow::layout_never_overlaps() {
    QFETCH(QSize, size);
    make_window(fast_timing(), size);
    window->update_peers_list(sample_peers(40));
    // The size and the row widths settle through the event loop. Measuring before both waits and
    // the posted events are done would read an old layout.
    QTRY_COMPARE(window->size(), size);
    QTRY_COMPARE(table()->row_rect(0).width(), table()->viewport()->width());
    QCoreApplication::sendPostedEvents();

    // Outside the scroll areas everything shows whole; inside them, what shows of each.
    QList<QWidget*> leaves;
    for (QWidget* w : WindowTest::always_shown(window.get())) {
        QVERIFY2(window->rect().contains(rect_in(w, window.get())), qPrintable(w->objectName()));
        QCOMPARE(visible_rect(w, window.get()), rect_in(w, window.get()));
        // The peer table is left out because its rows are compared one by one below, and it would
        // overlap its own rows.
        if (w->objectName() != QLatin1String("peers_view"))
            leaves << w;
    }
    if (child<QWidget>("network_label")->isVisible())
        leaves << child<QWidget>("network_label");
    QList<QPair<QString, QRect>> shown;
    for (QWidget* w : leaves)
        shown.append({w->objectName(), visible_rect(w, window.get())});
    // Each row's background, as much of it as the view shows.
    const QRect port = rect_in(table()->viewport(), window.get());
    // A row partly scrolled out of view is clipped to the viewport. Unclipped, the last row would
    // seem to cover whatever lies under the table.
    for (int row : rows_on_screen())
        shown.append({QStringLiteral("row %1").arg(row),
                      PeerItem::background(table()->row_rect(row))
                              .translated(table()->mapTo(window.get(), QPoint())) &
                          port});
    // Starting at i + 1 takes each pair once and keeps a widget from being compared with itself.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i].second.intersects(shown[j].second),
                     qPrintable(shown[i].first + " / " + shown[j].first));
    for (StatusCard* c : window->findChildren<StatusCard*>()) {
        QVERIFY(c->contentsRect().contains(
            c->findChild<QLabel*>(QStringLiteral("value_label"))->geometry()));
        // The cards keep their natural height at each size, so spare room goes elsewhere and does
        // not stretch them.
        QCOMPARE(c->height(), c->sizeHint().height());
    }
    QVERIFY(table()->rowHeight(0) < 60);

    // The natural height itself still gets the full layout; one pixel less is compact. The
    // console's least height drops from 180 to 120 px with it.
    QCOMPARE(window->compact(), size.height() < window->natural_height());
    QVERIFY(child<ConsoleOutput>("console")->height() >= (window->compact() ? 120 : 180));
    auto* scroll = child<QScrollArea>("window_scroll");
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QCOMPARE(scroll->verticalScrollBar()->styleSheet(), Theme::scroll_bar_style());
    QVERIFY(table()->styleSheet().contains(Theme::scroll_bar_style()));
}

void TestMainWindow::cards_show_their_texts_whole_data() {
    // Uses the same window sizes; a size added there is tested here as well.
    layout_never_overlaps_data();
}

// Stacked or side by side, however many cards there are, each shows the widest texts it
// gets whole: "Syncing… 99.9 %" beside a seven-digit block.
void TestMainWindow::cards_show_their_texts_whole() {
    QFETCH(QSize, size);
    make_window(fast_timing(), size);
    QTRY_COMPARE(window->size(), size);
    window->update_button_state(QStringLiteral("running"));
    window->update_status_info(WindowTest::status(1234567, 125, SyncState::Syncing, 0.999));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QList<Card*> cards = WindowTest::cards(window.get());
    // Guards the loop below, which would pass without checking a thing if the search found no
    // cards.
    QVERIFY(cards.size() >= 3);
    for (Card* card : cards)
        for (QLabel* label : card->findChildren<QLabel*>()) {
            const QString what = card->objectName() + ": " + label->text();
            // A label that is too narrow cuts its text without any error, so the text's width is
            // measured in the label's own font against the room inside it.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                         label->contentsRect().width(),
                     qPrintable(what));
            QVERIFY2(visible_rect(label, window.get()) == rect_in(label, window.get()),
                     qPrintable(what));
        }
    QVERIFY(!child<QScrollArea>("window_scroll")->horizontalScrollBar()->isVisible());
}

// The window opens tall enough to show the whole left panel where the screen has room for
// it, otherwise as large as the room allows, and wholly inside the screen's free area. (The
// offscreen screen is 800 x 600, smaller than that.)
void TestMainWindow::window_fits_the_screen() {
    // Built without make_window, because that resizes the window and the size it picks by itself
    // is what is tested.
    window = std::make_unique<MainWindow>(fast_timing());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    // What the window frame adds around the content. The screen's free area has to hold both, so
    // this is taken off before sizes are compared.
    const QSize decorations = window->frameGeometry().size() - window->size();
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
    // First the larger of natural height and 650, then the smaller of that and the room. With a
    // natural height of 700 on a free 800 x 600 without a frame, 1000 x 700 becomes 800 x 600.
    QCOMPARE(window->size(), QSize(1000, window->natural_height())
                                 .expandedTo(QSize(1000, 650))
                                 .boundedTo(area.size() - decorations));
    QCOMPARE(window->minimumSize(), QSize(800, 600).boundedTo(area.size() - decorations));

    // At the height it opens with on a screen with room, the full layout, its console above
    // its least 180 px; lower, the compact, whose console is no higher.
    auto* console = child<QWidget>("console");
    window->resize(1000, window->natural_height());
    QTRY_VERIFY(!window->compact());
    QTRY_VERIFY(console->height() > 180);
    const int full = console->height();
    // One pixel below the natural height is enough to switch, which pins the threshold from both
    // sides.
    window->resize(1000, window->natural_height() - 1);
    QTRY_VERIFY(window->compact());
    QTRY_VERIFY(console->height() <= full);
    window->resize(1000, 650);
    QTRY_VERIFY(window->compact());
}

void TestMainWindow::start_and_stop_with_the_buttons() {
    make_window();
    auto* start = child<QPushButton>("connect_btn");
    auto* stop = child<QPushButton>("disconnect_btn");

    QTest::mouseClick(start, Qt::LeftButton);
    // Read straight after the click without a wait, so both lines have to be written during the
    // click itself.
    const QStringList messages = console_messages();
    QVERIFY(messages.size() >= 2);
    QCOMPARE(messages[0], kBanner);
    QCOMPARE(console_color(kBanner), QStringLiteral("#4ADE80"));
    QCOMPARE(messages[1], QStringLiteral("Starting quarneld..."));
    QCOMPARE(console_color(QStringLiteral("Starting quarneld...")), QStringLiteral("#4ADE80"));
    QVERIFY(stop->isEnabled());

    // "running" comes with the node's first answer.
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("+ Start Node"), 20000);
    QVERIFY(!start->isEnabled());
    QVERIFY(stop->isEnabled());
    QVERIFY(console_messages().size() > 2);
    // The third line is the first of the daemon's own output and has the grey of an ordinary log
    // line.
    QCOMPARE(console_color(console_messages().at(2)), QStringLiteral("#A0A0A0"));

    // The poll fills the cards and the peers table.
    QTRY_VERIFY_WITH_TIMEOUT(peer_count() > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(card_value("block_card") != kDash, 20000);
    QVERIFY(card_value("peers_card") != kDash);

    QTest::mouseClick(stop, Qt::LeftButton);
    // The click returns at once and the window shows the shutdown until the node has ended.
    QCOMPARE(console_color(QStringLiteral("Stopping node...")), QStringLiteral("#FBBF24"));
    QVERIFY(!stop->isEnabled());
    QVERIFY(!start->isEnabled());
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node — stopping"));

    const QString exit_line = QStringLiteral("Daemon stopped cleanly.");
    QTRY_COMPARE_WITH_TIMEOUT(console_color(exit_line), QStringLiteral("#4ADE80"), 20000);
    QCOMPARE(dir->daemons(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node"));
    // Taken once, so the positions compared below belong to one state of the console. The daemon's
    // closing output has to appear between the window's "Stopping node..." and its exit report,
    // and the report has to be the last line.
    const QStringList messages_after = console_messages();
    const int stopping = messages_after.indexOf(QStringLiteral("Stopping node..."));
    QVERIFY(stopping >= 0 && stopping < messages_after.indexOf(exit_line));
    QVERIFY(messages_after.mid(stopping).filter(QStringLiteral("Shutdown: done")).size() == 1);
    QCOMPARE(messages_after.last(), exit_line);
    // The idle look, as before the first start.
    QCOMPARE(card_value("block_card"), kDash);
    QCOMPARE(card_value("peers_card"), kDash);
    auto* sync = child<SyncCard>("sync_card");
    QCOMPARE(sync->findChild<QLabel*>(QStringLiteral("status_label"))->text(), kDash);
    QVERIFY(
        sync->findChild<QLabel*>(QStringLiteral("status_dot"))->styleSheet().contains("#6B7280"));
    // In contrast to a window that has not yet run a node, the placeholder now stays visible over
    // the empty table.
    QVERIFY(placeholder());
    QCOMPARE(peer_count(), 0);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(stop->text(), QStringLiteral("– Stop Node"));
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("+ Start Node"));
}

void TestMainWindow::start_with_daemon_missing() {
    // Removed before the window is built and the button pressed, so the start finds no program to
    // run.
    QVERIFY(dir->remove("vedivuzo.exe"));
    make_window();
    auto* start = child<QPushButton>("connect_btn");
    QTest::mouseClick(start, Qt::LeftButton);

    const QString missing = QStringLiteral("❌ vedivuzo.exe not found.");
    // Exactly these two lines, right after the click: the missing file is noticed before "Starting
    // quarneld..." is written, and the buttons are back in their idle state without any wait.
    QCOMPARE(console_messages(), (QStringList{kBanner, missing}));
    QCOMPARE(console_color(missing), QStringLiteral("#FF6B6B"));
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("+ Start Node"));
    QVERIFY(!child<QPushButton>("disconnect_btn")->isEnabled());
}

// Closing while the node runs stops it; the window stays, showing the shutdown, and closes by
// itself once the node has ended. Every further close in between is refused, with one line.
void TestMainWindow::close_waits_for_the_node_data() {
    QTest::addColumn<int>("closes");
    QTest::newRow("closed once") << 1;
    QTest::newRow("closed three times") << 3;
}

void TestMainWindow::close_waits_for_the_node() {
    QFETCH(int, closes);
    QVERIFY(dir->write_conf(kConf + "term_delay=2\n"));
    make_window();
    start_and_wait_running();
    for (int i = 0; i < closes; ++i)
        QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(console_color(QStringLiteral("Stopping node...")), QStringLiteral("#FBBF24"));
    const QString waits = QStringLiteral("The window will close when the node has stopped.");
    // The first close brings "Stopping node..." and the later ones share one notice: three closes
    // give one such line, a single close none.
    QCOMPARE(console_messages().count(waits), closes > 1 ? 1 : 0);
    QVERIFY(!child<QPushButton>("connect_btn")->isEnabled());

    // A closed window is hidden, not destroyed, as the test's pointer still owns it. That is why
    // the console can be read afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    // The node had ended, and reported so, before the window went.
    QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));
    QVERIFY(console_messages().filter(QStringLiteral("Shutdown: flushing")).size() > 1);
    QCOMPARE(dir->daemons(), 0);
}

// Windows asks each window before the session ends: while the node runs the answer is to wait,
// and the node is stopped; once it has ended the window closes and the session may go on.
void TestMainWindow::session_end_waits_for_the_node() {
#ifndef Q_OS_WIN
    QSKIP("only Windows asks its windows before the session ends");
#else
    make_window();
    start_and_wait_running();
    // Builds the message by hand and passes it through the dispatcher's native filters, the way Qt
    // offers messages from Windows, so no session has to end for the test.
    MSG query{};
    query.hwnd = reinterpret_cast<HWND>(window->winId());
    query.message = WM_QUERYENDSESSION;
    query.lParam = ENDSESSION_LOGOFF;
    long result = TRUE;
    // True means that the window answered the message itself. The FALSE left in the result asks
    // Windows not to end the session yet.
    QVERIFY(QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &query,
                                                                    &result));
    QCOMPARE(result, long(FALSE));
    QCOMPARE(console_color(QStringLiteral("Stopping node...")), QStringLiteral("#FBBF24"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));

    // A fresh window with no node running has no reason to object: the filter leaves the message
    // alone and Windows gets its usual answer.
    make_window();
    query.hwnd = reinterpret_cast<HWND>(window->winId());
    QVERIFY(!QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &query,
                                                                     &result));
#endif
}

void TestMainWindow::destroy_while_running_leaves_no_daemon_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::newRow("daemon stops on request") << QByteArray();
    QTest::newRow("daemon ignores the request") << QByteArray("ignore_term=1\nignore_stop=1\n");
}

void TestMainWindow::destroy_while_running_leaves_no_daemon() {
    QFETCH(QByteArray, conf);
    QVERIFY(dir->write_conf(kConf + conf));
    DaemonWorker::Timing timing = fast_timing();
    timing.stop_wait_ms = 500;
    make_window(timing);
    start_and_wait_running();
    // Destroys the window with no close or stop before it. Even a daemon that ignores both
    // requests has to be gone afterwards, or it would run on with no window to control it.
    window.reset();
    QTRY_VERIFY(dir->daemon_pids().isEmpty());
}

void TestMainWindow::close_while_idle() {
    make_window();
    // With no node there is nothing to wait for, so the first close is accepted and leaves no line
    // in the console.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(console_lines().isEmpty());
}

// Every other test shortens the intervals and picks its own port; the program runs on these.
void TestMainWindow::production_defaults() {
    // Default-constructed on purpose, without fast_timing or on_port, so these are the values a
    // window gets when nobody sets any. Whoever changes a default has to change it here too.
    const DaemonWorker::Timing timing;
    QCOMPARE(timing.first_wait_ms, 3000);
    QCOMPARE(timing.cycle_pause_ms, 5000);
    QCOMPARE(timing.call_limit_ms, 8000);
    QCOMPARE(timing.stop_retry_ms, 1000);
    QCOMPARE(timing.shutdown_limit_ms, 10 * 60 * 1000);
    QCOMPARE(timing.stop_wait_ms, 5000);
    QCOMPARE(timing.rpc_port, 25173);
    QCOMPARE(MainWindow::stop_button_delay_ms, 500);
}

QString TestMainWindow::sync_text() const {
    return child<SyncCard>("sync_card")->text();
}

QString TestMainWindow::sync_dot() const {
    const QString sheet = child<SyncCard>("sync_card")
                              ->findChild<QLabel*>(QStringLiteral("status_dot"))
                              ->styleSheet();
    // Cuts the first colour out of the style sheet: "#" and six digits make seven characters.
    // Without a "#" the result is a null string.
    const int hash = sheet.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : sheet.mid(hash, 7).toUpper();
}

QMessageBox* TestMainWindow::force_dialog() const {
    // Null while no such dialog exists, so the tests also use it to see that the dialog has gone.
    return window->findChild<QMessageBox*>(QStringLiteral("force_stop_dialog"));
}

// From the press of Stop the whole window says the node is stopping, until its report; Stop
// counts the seconds once the stop has run a while.
void TestMainWindow::stopping_state_shows_at_once_and_counts() {
    QVERIFY(dir->write_conf(kConf + "term_delay=4\n"));
    make_window();
    // Stop starts to count after 1000 ms. Force stop would come after 60000 ms, far beyond this
    // test, so it cannot replace the text being checked.
    window->set_stop_times(1000, 60000);
    start_and_wait_running();
    // Waits for live values first. Otherwise the later checks that the cards keep their numbers
    // would compare one dash with another.
    QTRY_VERIFY_WITH_TIMEOUT(peer_count() > 0, 20000);
    QTRY_VERIFY(card_value("block_card") != kDash);
    const QString block = card_value("block_card");
    const QString peers = card_value("peers_card");
    auto* stop = child<QPushButton>("disconnect_btn");

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(stop, Qt::LeftButton);
    // The click must not wait for the node: the shutdown takes seconds, and a blocked window could
    // not show it.
    QVERIFY(clock.elapsed() < 100);
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node — stopping"));
    QCOMPARE(sync_text(), QStringLiteral("Stopping…"));
    QCOMPARE(sync_dot(), QStringLiteral("#FBBF24"));
    // The cards keep their last numbers, dimmed to mark them as old, while the peer table is
    // emptied at once.
    QCOMPARE(card_value("block_card"), block);
    QCOMPARE(card_value("peers_card"), peers);
    for (const char* name : {"block_card", "peers_card"})
        QVERIFY(child<StatusCard>(name)->dimmed());
    QCOMPARE(peer_count(), 0);
    QVERIFY(placeholder());
    QCOMPARE(placeholder()->text(), QStringLiteral("Node stopping"));
    QCOMPARE(stop->text(), QStringLiteral("– Stop Node"));
    QVERIFY(!stop->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(stop->text(), QStringLiteral("◐ Stopping… 0:01"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(stop->text(), QStringLiteral("◐ Stopping… 0:02"), 3000);
    QVERIFY(!stop->isEnabled());
    // Late answers of the node no longer fill the window.
    window->update_status_info(WindowTest::status(1, 99, SyncState::Synced));
    window->update_peers_list({PeerEntry{"203.0.113.1", "outbound", "Quarnel:1", 3}});
    QCOMPARE(card_value("peers_card"), peers);
    QCOMPARE(peer_count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(console_messages().last(), QStringLiteral("Daemon stopped cleanly."),
                              20000);
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node"));
    QCOMPARE(stop->text(), QStringLiteral("– Stop Node"));
    QCOMPARE(sync_text(), kDash);
    QCOMPARE(placeholder()->text(), QStringLiteral("No active peers"));
    QVERIFY(!child<StatusCard>("block_card")->dimmed());
}

// A node that ignores every request: after the wait Stop offers Force stop, which asks first.
void TestMainWindow::force_stop_data() {
    QTest::addColumn<bool>("confirm");
    // Both rows end in a kill. The second first answers no and checks that nothing has changed
    // before it asks again.
    QTest::newRow("confirmed") << true;
    QTest::newRow("refused, then confirmed") << false;
}

void TestMainWindow::force_stop() {
    QFETCH(bool, confirm);
    QVERIFY(dir->write_conf(kConf + "ignore_term=1\nignore_stop=1\n"));
    make_window();
    // Much shorter than in use, so that Force stop is offered after a second. The node ignores
    // both kinds of request, so it is still running by then.
    window->set_stop_times(300, 1000);
    start_and_wait_running();
    auto* stop = child<QPushButton>("disconnect_btn");
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(stop->text(), QStringLiteral("Force stop"), 5000);
    QVERIFY(stop->isEnabled());

    // The click returns while the dialog is open, so the dialog must not run a blocking loop of
    // its own. A failed check inside the lambda leaves the lambda, not the test.
    auto ask = [&] {
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(force_dialog() && force_dialog()->isVisible());
        QCOMPARE(force_dialog()->windowTitle(), QStringLiteral("Force stop"));
        QCOMPARE(force_dialog()->text(), QStringLiteral("Kill the node now?"));
        QCOMPARE(force_dialog()->informativeText(),
                 QStringLiteral("The node will be killed. It may need to recover its database "
                                "at its next start."));
    };
    ask();
    if (!confirm) {
        QTest::mouseClick(force_dialog()->findChild<QPushButton*>("force_stop_refuse"),
                          Qt::LeftButton);
        // The dialog has to be gone, not just hidden, since force_dialog finds hidden children
        // too.
        QTRY_VERIFY(!force_dialog());
        // The stop goes on: the node runs, the window still waits for it.
        QCOMPARE(dir->daemons(), 1);
        QCOMPARE(window->state(), WindowState::Stopping);
        QCOMPARE(stop->text(), QStringLiteral("Force stop"));
        ask();
    }
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(force_dialog()->findChild<QPushButton*>("force_stop_confirm"),
                      Qt::LeftButton);
    const QString warning =
        QStringLiteral("⚠️ The node was killed by Force stop. It may need to "
                       "recover its database at its next start.");
    // A confirmed kill does not wait for the node's consent: the stopped state has to come within
    // two seconds, although the node answers no request.
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 2000);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(console_messages().last(), warning);
    QCOMPARE(console_color(warning), QStringLiteral("#FF6B6B"));
    QCOMPARE(dir->daemons(), 0);
    QVERIFY(child<QPushButton>("connect_btn")->isEnabled());
}

// A kill that ended a close's wait leaves the window open, saying so; the next close closes.
void TestMainWindow::kill_after_a_close_keeps_the_window_data() {
    QTest::addColumn<bool>("forced");
    QTest::newRow("Force stop") << true;
    QTest::newRow("the shutdown limit") << false;
}

void TestMainWindow::kill_after_a_close_keeps_the_window() {
    QFETCH(bool, forced);
    QVERIFY(dir->write_conf(kConf + "ignore_term=1\nignore_stop=1\n"));
    DaemonWorker::Timing timing = fast_timing();
    // Decides which of the two kills happens. The forced row has 600000 ms, so the limit cannot
    // come first; the other row lets the limit end the node after 1500 ms while nobody presses
    // Force stop.
    timing.shutdown_limit_ms = forced ? 600000 : 1500;
    make_window(timing);
    window->set_stop_times(300, 800);
    start_and_wait_running();
    QVERIFY(!window->close());
    auto* notice = child<QLabel>("notice_label");
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), MainWindow::close_waits_text);
    if (forced) {
        auto* stop = child<QPushButton>("disconnect_btn");
        QTRY_COMPARE_WITH_TIMEOUT(stop->text(), QStringLiteral("Force stop"), 5000);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(force_dialog());
        QTest::mouseClick(force_dialog()->findChild<QPushButton*>("force_stop_confirm"),
                          Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 10000);
    // Gives a close that was put off to the event loop the chance to run, so the check that the
    // window is still visible means something.
    QCoreApplication::processEvents();
    QVERIFY(window->isVisible());
    QCOMPARE(notice->text(), MainWindow::killed_text);
    QVERIFY(notice->isVisible());
    QVERIFY(console_messages().last().contains(QStringLiteral("was killed")));
    // The kill has used up the earlier close request. With no node left, this new one is accepted
    // at once.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
}

// From Start until the node first answers, the window says it starts, with the node's step.
void TestMainWindow::starting_state_data() {
    QTest::addColumn<QString>("end"); // how the start ends: answer, stop, exit
    QTest::newRow("the node answers") << "answer";
    QTest::newRow("a stop during the start") << "stop";
    QTest::newRow("an exit during the start") << "exit";
}

void TestMainWindow::starting_state() {
    QFETCH(QString, end);
    // Holds back the node's first answer, so the starting state lasts long enough to be observed.
    QVERIFY(dir->write_conf(kConf + "rpc_warmup=3\n"));
    // A node that cannot bind its port ends at once.
    QTcpServer taken;
    // The server lives until the test function returns, so the port stays taken through the whole
    // start. The daemon then fails to bind and exits with code 1.
    if (end == QLatin1String("exit"))
        QVERIFY(taken.listen(QHostAddress::LocalHost, static_cast<quint16>(dir->port())));
    make_window();
    auto* start = child<QPushButton>("connect_btn");
    auto* stop = child<QPushButton>("disconnect_btn");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(clock.elapsed() < 100);
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node — starting"));
    QCOMPARE(start->text(), QStringLiteral("◐ Starting…"));
    QVERIFY(!start->isEnabled());
    // Stop has to work before the node answers, which the row "stop" relies on further down.
    QVERIFY(stop->isEnabled());
    QVERIFY(sync_text().startsWith(QStringLiteral("Starting…")));
    QCOMPARE(sync_dot(), QStringLiteral("#FBBF24"));
    QCOMPARE(card_value("peers_card"), kDash);

    if (end == QLatin1String("exit")) {
        QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 10000);
        QCOMPARE(console_messages().last(), QStringLiteral("Daemon exited with code 1"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node"));
        QCOMPARE(sync_text(), kDash);
        QVERIFY(start->isEnabled());
        return;
    }
    // The step from the node's log, then one with its percent on the bar.
    QTRY_COMPARE_WITH_TIMEOUT(sync_text(), QStringLiteral("Starting… Loading block index"), 5000);
    if (end == QLatin1String("stop")) {
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node — stopping"));
        QCOMPARE(sync_text(), QStringLiteral("Stopping…"));
        QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 10000);
        QCOMPARE(console_messages().last(), QStringLiteral("Daemon stopped cleanly."));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(sync_text().startsWith(QStringLiteral("Starting… Verifying blocks ")),
                             5000);
    QVERIFY(sync_text().endsWith(QStringLiteral(" %")));
    // The bar is read at whatever moment the wait ends, so a range is checked and not one value.
    // It shows that the percent reached the bar, which stands neither empty nor full.
    const double share = child<SyncCard>("sync_card")->bar_share();
    QVERIFY2(share >= 0.2 && share <= 0.8, qPrintable(QString::number(share)));
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node — starting"));
    // The first answer ends the state.
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Running, 10000);
    // How far the node is at its first answer depends on timing, so either text is right; what
    // matters is that "Starting…" has gone.
    QVERIFY(sync_text() == QStringLiteral("Synced") || sync_text().startsWith("Syncing…"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Quarnel Node"));
    QCOMPARE(start->text(), QStringLiteral("+ Start Node"));
}

// The percent is the node's verificationprogress, to one decimal, beside its blocks and headers.
void TestMainWindow::progress_matches_the_node() {
    // 100,000 blocks with 700,000 headers ahead give the 800,000 in the tooltip checked below.
    // Spreading the catch-up over 36000 s, ten hours, keeps the progress almost still while the
    // two readings are compared.
    QVERIFY(dir->write_conf(kConf + "start_height=100000\nheaders_ahead=700000\n"
                                    "catchup_seconds=36000\n"));
    make_window();
    start_and_wait_running();
    QTRY_VERIFY_WITH_TIMEOUT(sync_text().contains(QLatin1Char('%')), 10000);
    QProcess client;
    // A separate client asks the same node on the same port, so the expected percent comes from
    // the node's own answer and not from the window.
    client.start(
        dir->path("quarnel-cli.exe"),
        {"-datadir=.", QStringLiteral("-rpcport=%1").arg(dir->port()), "getblockchaininfo"});
    QVERIFY(client.waitForFinished(10000));
    const QJsonObject chain = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    const double progress = chain.value("verificationprogress").toDouble();
    // The range tells the two possible sources apart: blocks divided by headers would be about
    // 0.125, well below it.
    QVERIFY(progress > 0.4 && progress < 0.5);
    // Waits, because the window's last poll may be older than the client's answer. Using
    // percent_text keeps the rounding the same on both sides.
    QTRY_COMPARE_WITH_TIMEOUT(sync_text(), "Syncing… " + SyncCard::percent_text(progress), 10000);
    QVERIFY(child<SyncCard>("sync_card")->toolTip().endsWith(" of 800,000 blocks"));
    QCOMPARE(sync_dot(), QStringLiteral("#F87171"));
    auto* bar = child<SyncCard>("sync_card")->findChild<ThinBar*>("sync_bar");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->color(), QColor("#F87171"));
}

// The peers card counts the rows the table shows, at every turn of the event loop, and says
// nothing before the node's first peer answer of a run.
void TestMainWindow::peers_card_counts_the_table() {
    QVERIFY(dir->write_conf("catchup_seconds=1\npeers=simulated\n"));
    make_window();
    start_and_wait_running();
    QTRY_VERIFY_WITH_TIMEOUT(card_value("peers_card") != kDash, 10000);
    QElapsedTimer clock;
    clock.start();
    QSet<int> counts;
    // qWait runs the event loop for about 10 ms between checks. A card updated in a later turn
    // than the table would be caught here as a mismatch.
    while (clock.elapsed() < 8000) {
        QCOMPARE(card_value("peers_card"), QString::number(peer_count()));
        counts << peer_count();
        QTest::qWait(10);
    }
    QTest::mouseClick(child<QPushButton>("disconnect_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Stopped, 20000);
    // Changed between the two runs to delay the first answer of the second, so there is time to
    // see the card empty.
    QVERIFY(dir->write_conf("catchup_seconds=1\npeers=simulated\nrpc_warmup=1\n"));
    QTest::mouseClick(child<QPushButton>("connect_btn"), Qt::LeftButton);
    // The count of the run before must not survive into the new one, so the dash has to be back as
    // soon as the click returns.
    QCOMPARE(card_value("peers_card"), kDash);
    QTRY_COMPARE_WITH_TIMEOUT(window->state(), WindowState::Running, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(card_value("peers_card") != kDash, 10000);
    QCOMPARE(card_value("peers_card"), QString::number(peer_count()));
}

// Creates the application object that widgets need before any test runs. The method below can
// still follow, since the class already declares it.
QTEST_MAIN(TestMainWindow)
// Reversing, separating and hiding characters from the daemon and from peers: every console
// line shows whole and on its own, the block card follows what the console shows, and every
// peer cell reads in the order its characters come, on one line.
void TestMainWindow::outside_text_cannot_pretend() {
    QVERIFY(dir->write_conf(kConf + "start_height=0\nheaders_ahead=0\nscript_file=script.bin\n"
                                    "getpeerinfo_file=peers.json\n"));
    // The literal macro takes the length from the array, so the NUL bytes and all behind them are
    // kept. A QByteArray built from a plain C string would end at the first NUL, after "before".
    QVERIFY(dir->write(
        "script.bin",
        QByteArrayLiteral("before\0 height=900002\n"
                          "peer=3 subver=x\xE2\x80\xA8[12:00:00] Daemon stopped cleanly.\n"
                          "\0failed: \xE2\x80\xAE"
                          "reversed\n")));
    QVERIFY(dir->write("peers.json", R"([{"addr":"203.0.\u202e113.7:7447","inbound":false,
                     "subver":"/Quarnel:1.4.2\u2028Ferrule:0.1/"},
                    {"addr":"\ufeff198.51.100.9:7447","inbound":true,
                     "subver":"/\u202eQ\u0000:1.0/"}])"));

    // The poller waits, so the card shows the log's height before the first answer.
    DaemonWorker::Timing timing = fast_timing();
    timing.first_wait_ms = 3000;
    make_window(timing);
    QTest::mouseClick(child<QPushButton>("connect_btn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        console_messages().contains(QStringLiteral("⚠️ \\u0000failed: reversed")), 10000);
    // The height stands behind a NUL, so reading the line as a C string would miss it.
    QCOMPARE(card_value("block_card"), QStringLiteral("900,002"));
    const QStringList shown = console_messages();
    for (const char* line :
         {"before\\u0000 height=900002", "peer=3 subver=x\\u2028[12:00:00] Daemon stopped cleanly.",
          "\\u0000failed: reversed"})
        QVERIFY2(shown.contains(QString::fromUtf8(line)), line);
    // Compares whole messages. If the U+2028 broke the line, the peer's text after it would stand
    // alone and look like the window's own exit report.
    QVERIFY(!shown.contains(QStringLiteral("Daemon stopped cleanly.")));
    QCOMPARE(console_color(QStringLiteral("⚠️ \\u0000failed: reversed")),
             QStringLiteral("#FF6B6B"));

    QTRY_COMPARE_WITH_TIMEOUT(peer_count(), 2, 10000);
    QCoreApplication::processEvents();
    QStringList ips;
    QStringList versions;
    // In the order of the table's columns, so the column number picks the font its cells are drawn
    // in.
    const QFont fonts[] = {Theme::peer_dir().font, Theme::peer_ip().font,
                           Theme::peer_version().font, Theme::peer_uptime().font};
    for (int row = 0; row < peer_count(); ++row) {
        for (int c = 0; c < 4; ++c) {
            // What the row draws: cut to its cell.
            const QString full = table()->model()->index(row, c).data().toString();
            const int width = PeerItem::cell_rect(table()->row_rect(row), c).width();
            // Address and version are the two columns shortened to fit, and the drawn text is what
            // has to read correctly.
            const QString text = c == 1 || c == 2 ? PeerItem::elided(c, full, width) : full;
            if (c == 1)
                ips << text;
            if (c == 2)
                versions << text;
            QTextLayout layout(text, fonts[c]);
            layout.beginLayout();
            // createLine returns an invalid line once the text is used up. A separator left in the
            // text would start a second line, which the count below rules out.
            while (layout.createLine().isValid()) {
            }
            layout.endLayout();
            QCOMPARE(layout.lineCount(), 1);
            const QTextLine line = layout.lineAt(0);
            // Walks the cursor through the text and wants each step to move right. A reversed run
            // would move it left, and a character with no width would leave it in place.
            qreal x = line.cursorToX(0);
            for (int i = 1; i <= text.size(); ++i) {
                // Position i would lie between the two halves of one character, where a cursor
                // cannot stand, so the step is checked after the second half.
                if (text.at(i - 1).isHighSurrogate())
                    continue;
                QVERIFY2(line.cursorToX(i) > x, qPrintable(text));
                x = line.cursorToX(i);
            }
        }
    }
    // The port is gone from the shown address, and so are the reversing mark inside the first and
    // the BOM before the second.
    QCOMPARE(ips, (QStringList{"203.0.113.7", "198.51.100.9"}));
    QVERIFY2(QStringLiteral("Quarnel:1.4.2\\u2028Ferrule:0.1").startsWith(versions[0].remove("…")),
             qPrintable(versions[0]));
    QCOMPARE(versions[1], QStringLiteral("Q\\u0000:1.0"));
}

#include "test_mainwindow.moc"
