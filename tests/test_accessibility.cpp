// What a screen reader and a keyboard user meet: the dashboard's accessible tree read through
// Qt's interfaces in process (what UI Automation and AT-SPI serve from), and the keyboard.
#include "base/nodetypes.h"
#include "nodedir.h"
#include "ui/accessibility.h"
#include "ui/mainwindow.h"
#include "ui/peerstable.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"
#include "windowtest.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Doubles as the "no status yet" mark. The cards read it while idle and again once stopped, so
// wait_running takes a block card that reads something else as the sign that a first status has
// arrived.
const QString kDash = QStringLiteral("—");

// Qt keeps the interface it returns in its own cache, so callers must not delete it. It is null
// when Qt has no interface for the object, which is why names_roles_values checks the pointer
// before using it.
QAccessibleInterface* iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

PeerList sample_peers(int n) {
    PeerList peers;
    for (int i = 0; i < n; ++i)
        peers.append({QStringLiteral("203.0.%1.%2:7447").arg(i / 256).arg(i % 256),
                      direction_name(i % 3 == 0), QStringLiteral("/Quarnel:1.4.%1/").arg(i),
                      i + 1});
    return peers;
}

// One element as a reader meets it. An empty value pattern means "no value".
struct Element {
    // The QObject name by which the test finds the widget in the window.
    const char* object;
    QAccessible::Role role;
    QString name;
    QString value; // a regular expression over the whole value
    bool enabled;
};

// The accessible events the dashboard sends, each as "object detail": the value of a value
// change, the new text of a text change, the child index of a focus.
class EventLog {
public:
    // The observer captures this, so the log must stay where it was built until the destructor
    // removes the observer. The casts rest on the event type tested just before them.
    EventLog() {
        Accessibility::set_observer([this](QAccessibleEvent* event) {
            QString detail;
            if (event->type() == QAccessible::ValueChanged)
                detail = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            else if (event->type() == QAccessible::TextUpdated)
                detail = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
            else if (event->type() == QAccessible::Focus)
                detail = QString::number(event->child());
            // Events of other types are stored too, with an empty detail after the space. The
            // object name is read now because the event belongs to the sender and need not outlive
            // this call.
            events_.append({event->type(), event->object()->objectName() + ' ' + detail});
        });
    }
    // The destructor body runs before events_ is destroyed, so no later event can reach a vector
    // that has gone.
    ~EventLog() { Accessibility::set_observer(nullptr); }

    // The events of this type since the last take.
    QStringList take(QAccessible::Event type) {
        // Taking one type empties the whole log, including events of other types. Call it once per
        // step: a second call for another type straight afterwards finds nothing.
        QStringList found;
        for (const auto& e : qAsConst(events_))
            if (e.first == type)
                found << e.second;
        events_.clear();
        return found;
    }

private:
    QVector<QPair<QAccessible::Event, QString>> events_;
};

} // namespace

// QFETCH and addColumn carry the elements through QVariant, which needs this declaration at global
// scope. The QVector<int> column further down needs none, because Qt declares vectors of types it
// already knows.
Q_DECLARE_METATYPE(QVector<Element>)

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. init and cleanup surround every data row, not just
    // every function, so each row starts with a new node directory and no window.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the suffix; the
    // two names must change together.
    void names_roles_values_data();
    void names_roles_values();
    void peers_table_reads_every_peer();
    void cards_announce_value_changes();
    void table_keys_move_and_scroll_data();
    void table_keys_move_and_scroll();
    void buttons_press_from_the_keyboard_data();
    void buttons_press_from_the_keyboard();
    void keyboard_alone_starts_reads_and_stops();

private:
    MainWindow* make_window();
    template <class T> T* child(const char* name) const;
    bool ring_shown_on(QWidget* target) const;
    void wait_running();

    // Declared before window, so that if both are still set at the end the window is destroyed
    // first. cleanup keeps the same order.
    std::unique_ptr<NodeDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestAccessibility::initTestCase() {
    WindowTest::set_up_application();
}

// No window is built here: each test calls make_window itself, by which time the configuration and
// the image are in place.
void TestAccessibility::init() {
    dir = std::make_unique<NodeDir>("catchup_seconds=1\npeers=fixed\n");
    QVERIFY(dir->valid());
    // With its image the logo is a picture, the role a reader names.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("images")));
    // The idle, running and stopped rows all expect logo_label to have the Graphic role, which
    // depends on this copy. QFile::copy refuses to overwrite, so the target must not exist yet.
    QVERIFY(QFile::copy(QStringLiteral(QUARNEL_SOURCE_DIR "/images/qnllogo.png"),
                        dir->path(QStringLiteral("images/qnllogo.png"))));
}

// The order matters. The window goes first, then the wait lets its node processes end, and dir
// goes last because it is what answers daemon_pids. If the wait times out the macro returns early,
// and dir stays until the next init replaces it.
void TestAccessibility::cleanup() {
    window.reset();
    QTRY_VERIFY(dir->daemon_pids().isEmpty());
    dir.reset();
}

// The fixed size sets how many peer rows fit, and peers_table_reads_every_peer relies on rows 0
// and 1 being on screen while row 60 is not. The returned pointer is still owned by window.
MainWindow* TestAccessibility::make_window() {
    window = std::make_unique<MainWindow>(dir->on_port(WindowTest::fast_timing()));
    window->resize(1000, 830);
    window->show();
    // QApplication::focusWidget() is null unless one of the application's windows is active, so
    // the keyboard tests need this. Failing to become active only warns here, since tests that
    // read the tree can do without it.
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("window not active");
    return window.get();
}

template <class T> T* TestAccessibility::child(const char* name) const {
    return WindowTest::child<T>(window.get(), name);
}

// Whether the focus ring shows, and round target.
bool TestAccessibility::ring_shown_on(QWidget* target) const {
    // The ring is expected to be a sibling of the target, not its child. With one parent, both
    // geometries are in the same coordinates and can be compared directly.
    auto* ring = window->findChild<QWidget*>(QStringLiteral("focus_ring"));
    if (!ring || !ring->isVisible() || ring->parentWidget() != target->parentWidget())
        return false;
    // Equal rectangles count as contained. A ring left round another widget fails, even though it
    // is visible and has the same parent.
    return target->geometry().contains(ring->geometry());
}

// Needs a window whose node has been started. Both conditions are needed because the peer list and
// the block card are filled by separate updates, and either could come first. QTRY runs the event
// loop between tries, so those updates can arrive while this waits.
void TestAccessibility::wait_running() {
    auto* peers = iface(child<PeersTable>("peers_view"));
    QTRY_VERIFY_WITH_TIMEOUT(peers->tableInterface()->rowCount() > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        iface(child<StatusCard>("block_card"))->text(QAccessible::Value) != kDash, 20000);
}

void TestAccessibility::names_roles_values_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QVector<Element>>("elements");
    // A positive count with thousands separators: 7 and 812,360 match, while 0, 0,123 and 1234 do
    // not. A running node must therefore show a real height.
    const QString number = QStringLiteral("[1-9][0-9]{0,2}(,[0-9]{3})*");
    // Values are compared as patterns, so the literal dash is escaped before it is used as one.
    const QString dash = QRegularExpression::escape(kDash);
    // Adds the three elements that read the same in all states. The console's pattern is [\s\S]*
    // rather than .* because a dot does not match a line break, and the log may hold several
    // lines.
    const auto common = [](QVector<Element> rest) {
        rest.prepend({"settings_btn", QAccessible::Button, "Settings…", "", true});
        rest.prepend({"logo_label", QAccessible::Graphic, "Quarnel Node logo", "", true});
        rest.append({"console", QAccessible::EditableText, "Node console", "[\\s\\S]*", true});
        return rest;
    };
    QTest::newRow("idle") << "idle"
                          << common({
                                 {"block_card", QAccessible::Grouping, "Current Block", dash, true},
                                 {"peers_card", QAccessible::Grouping, "Connected Peers", dash,
                                  true},
                                 {"sync_card", QAccessible::Grouping, "Sync Status", dash, true},
                                 {"connect_btn", QAccessible::Button, "+ Start Node", "", true},
                                 {"disconnect_btn", QAccessible::Button, "– Stop Node", "", false},
                                 {"peers_view", QAccessible::Table, "Peers", "(Peers)?", true},
                             });
    // The sync pattern accepts both Synced and Syncing…, with or without a percentage, because the
    // test does not wait for the catch-up to end. The block counts after the comma are required
    // either way. The enabled flags of Start and Stop are the reverse of the idle row.
    QTest::newRow("running")
        << "running"
        << common({
               {"block_card", QAccessible::Grouping, "Current Block", number, true},
               {"peers_card", QAccessible::Grouping, "Connected Peers", "[0-9]+", true},
               {"sync_card", QAccessible::Grouping, "Sync Status",
                "(Synced|Syncing…( [0-9.]+ %.*)?), [0-9,]+ of [0-9,]+ blocks", true},
               {"connect_btn", QAccessible::Button, "+ Start Node", "", false},
               {"disconnect_btn", QAccessible::Button, "– Stop Node", "", true},
               {"peers_view", QAccessible::Table, "Peers", "(Peers)?", true},
           });
    // The expected elements equal the idle ones, so this row proves that a run leaves nothing
    // behind. What tells the two states apart is the "No active peers" text, checked at the end of
    // names_roles_values.
    QTest::newRow("stopped")
        << "stopped"
        << common({
               {"block_card", QAccessible::Grouping, "Current Block", dash, true},
               {"peers_card", QAccessible::Grouping, "Connected Peers", dash, true},
               {"sync_card", QAccessible::Grouping, "Sync Status", dash, true},
               {"connect_btn", QAccessible::Button, "+ Start Node", "", true},
               {"disconnect_btn", QAccessible::Button, "– Stop Node", "", false},
               {"peers_view", QAccessible::Table, "Peers", "(Peers)?", true},
           });
}

// Brings a new window to the named state with real clicks, checks the listed elements one by one,
// then walks the whole tree for things the list does not name.
void TestAccessibility::names_roles_values() {
    QFETCH(QString, state);
    QFETCH(QVector<Element>, elements);
    make_window();
    // The stopped row passes through here too: it has to run before it can stop.
    if (state != QLatin1String("idle")) {
        QTest::mouseClick(child<QPushButton>("connect_btn"), Qt::LeftButton);
        wait_running();
        // The button's caption settles with the running status.
        QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>("connect_btn")->isEnabled() &&
                                     child<QPushButton>("connect_btn")->text() ==
                                         QStringLiteral("+ Start Node"),
                                 20000);
    }
    if (state == QLatin1String("stopped")) {
        QTest::mouseClick(child<QPushButton>("disconnect_btn"), Qt::LeftButton);
        // Stopped once the node has ended and Start is back.
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>("connect_btn")->isEnabled(), 20000);
    }

    for (const Element& e : elements) {
        QAccessibleInterface* i = iface(child<QWidget>(e.object));
        QVERIFY2(i, e.object);
        QCOMPARE(i->role(), e.role);
        QCOMPARE(i->text(QAccessible::Name), e.name);
        const QString value = i->text(QAccessible::Value);
        // anchoredPattern makes the expression cover the whole value. Without it "[0-9]+" would
        // accept "8 peers", and an empty pattern would accept everything instead of meaning "no
        // value".
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(e.value))
                     .match(value)
                     .hasMatch(),
                 qPrintable(QStringLiteral("%1 value %2").arg(e.object, value)));
        QCOMPARE(!i->state().disabled, e.enabled);
        if (i->role() == QAccessible::Grouping) {
            // One element: the labels that draw it are not in the tree, and AT-SPI reads the
            // value as its text.
            QCOMPARE(i->childCount(), 0);
            QCOMPARE(i->textInterface()->text(0, -1), value);
        }
    }
    QVERIFY(iface(child<QWidget>("console"))->state().readOnly);
    auto* table = iface(child<PeersTable>("peers_view"))->tableInterface();
    // The accessible table must count the rows the model holds, whether that is none or a running
    // node's peers.
    QCOMPARE(table->rowCount(), child<PeersTable>("peers_view")->model()->rowCount());

    // Nothing in the whole tree is named by a symbol a reader would spell out.
    QList<QAccessibleInterface*> pending{iface(window.get())};
    int seen = 0;
    bool placeholder = false; // an empty list says so, where a reader finds it
    // A breadth-first walk: interfaces are taken from the front and their children added at the
    // back. child() may return null for an index, and such gaps are skipped.
    while (!pending.isEmpty()) {
        QAccessibleInterface* i = pending.takeFirst();
        ++seen;
        const QString name = i->text(QAccessible::Name);
        if (name == QLatin1String("No active peers") && !i->state().invisible &&
            i->role() == QAccessible::StaticText)
            placeholder = true;
        for (const QString& symbol :
             {QStringLiteral("●"), QStringLiteral("🟢"), QStringLiteral("🔵"), kDash})
            QVERIFY2(!name.contains(symbol), qPrintable(name));
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface* ch = i->child(c))
                pending << ch;
    }
    // Guards against a walk that ends at once and so finds no bad names. Each row lists nine
    // elements, so at least ten interfaces must have been visited.
    QVERIFY(seen > elements.size());
    // The placeholder must be readable once the node has stopped, and absent both before the first
    // start and while peers are listed.
    QCOMPARE(placeholder, state == QLatin1String("stopped"));
}

// Qt's table interface over the whole list, not only the rows on screen. Its children are
// a corner, then the header cells, then each row's cells after a row header, which the
// table's hidden vertical header leaves empty.
void TestAccessibility::peers_table_reads_every_peer() {
    make_window();
    auto* view = child<PeersTable>("peers_view");
    // The list goes straight into the window, so no node is started and the contents are fully
    // known.
    window->update_peers_list(sample_peers(1000));
    QAccessibleInterface* table_iface = iface(view);
    QAccessibleTableInterface* table = table_iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 1000);
    QCOMPARE(table->columnCount(), 4);
    // The header row and the row-header column each add one: 1001 rows of 5 children make 5005.
    QCOMPARE(table_iface->childCount(), (1000 + 1) * (4 + 1));

    // Shown abbreviated, read whole.
    const QStringList shown = {"Dir", "IP Address", "Ver", "Up"};
    // The column description keeps the short caption, while the header cell's name gives the full
    // words. Both are checked below, so a change to one must not leak into the other.
    const QStringList headers = {"Direction", "IP address", "Version", "Uptime"};
    // Qt makes a header cell anew for each question and leaves it to the asker.
    const auto header_of = [table](int row, int column) {
        // The caller owns these interfaces, unlike the cells, which the table hands out again.
        // Registering a header gives it an id, and deleting by that id frees it; without this each
        // question would leave objects behind.
        const QList<QAccessibleInterface*> tied =
            table->cellAt(row, column)->tableCellInterface()->columnHeaderCells();
        QStringList read;
        for (QAccessibleInterface* header : tied) {
            if (header->role() == QAccessible::ColumnHeader)
                read << header->text(QAccessible::Name);
            QAccessible::deleteAccessibleInterface(
                QAccessible::registerAccessibleInterface(header));
        }
        return read;
    };
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(table->columnDescription(c), shown[c]);
        // Asked from the last row and the first, since a cell far off screen must still lead to
        // its column's header.
        QCOMPARE(header_of(999, c), QStringList{headers[c]});
        QCOMPARE(header_of(0, c), QStringList{headers[c]});
    }

    // Rows on screen and far below it read alike.
    const struct {
        int row;
        QStringList cells;
        bool on_screen;
    } rows[] = {
        {0, {"outbound", "203.0.0.0:7447", "/Quarnel:1.4.0/", "1 minute"}, true},
        {1, {"inbound", "203.0.0.1:7447", "/Quarnel:1.4.1/", "2 minutes"}, true},
        {60, {"outbound", "203.0.0.60:7447", "/Quarnel:1.4.60/", "61 minutes"}, false},
        {999, {"outbound", "203.0.3.231:7447", "/Quarnel:1.4.999/", "1000 minutes"}, false},
    };
    for (const auto& r : rows) {
        for (int c = 0; c < 4; ++c) {
            QAccessibleInterface* cell = table->cellAt(r.row, c);
            QVERIFY(cell && cell->isValid());
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->text(QAccessible::Name), r.cells[c]);
            QCOMPARE(cell->tableCellInterface()->rowIndex(), r.row);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
            QCOMPARE(cell->parent(), table_iface);
            // With five children to a row, a cell's index is (row + 1) * 5 + column + 1, so row 1,
            // column 2 is child 13. The index must lead back to the very same interface, not an
            // equal copy, because the comparison is between pointers.
            const int index = table_iface->indexOfChild(cell);
            QVERIFY(index >= 0);
            QCOMPARE(table_iface->child(index), cell);
            QCOMPARE(!(cell->state().invisible || cell->state().offscreen), r.on_screen);
        }
    }
    // A point on a cell on screen finds it.
    QAccessibleInterface* on_screen = table->cellAt(1, 2);
    // rect() and childAt() both use screen coordinates, so the centre needs no mapping.
    QCOMPARE(table_iface->childAt(on_screen->rect().center().x(), on_screen->rect().center().y()),
             on_screen);

    // A shorter list: the cells past its end go, the others read the new list.
    const QAccessible::Id gone = QAccessible::uniqueId(table->cellAt(999, 1));
    PeerList three = sample_peers(3);
    // Row 0 has already been read with its old address, so a cell that held on to its first text
    // would be caught.
    three[0].ip = QStringLiteral("198.51.100.9:7447");
    window->update_peers_list(three);
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(!table->cellAt(999, 1));
    QAccessibleInterface* was = QAccessible::accessibleInterface(gone);
    QVERIFY(!was || !was->isValid());
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("198.51.100.9:7447"));
    window->clear_data();
    QCOMPARE(table->rowCount(), 0);
    // The corner and the four header cells remain: (0 + 1) * (4 + 1) = 5.
    QCOMPARE(table_iface->childCount(), 4 + 1);
}

// The steps run in order on one window, and each is judged against the state the one before it
// left. Moving or removing a step changes what the later ones announce.
void TestAccessibility::cards_announce_value_changes() {
    make_window();
    // Created after the window is shown, so events from opening it are not recorded, and destroyed
    // on return, before cleanup takes the window down.
    EventLog log;
    const struct {
        const char* what;
        std::function<void(MainWindow*)> step;
        QStringList announced;
    } steps[] = {
        {"starting",
         [](MainWindow* w) { w->update_button_state(QStringLiteral("starting")); },
         {"sync_card Starting…"}},
        {"the node's steps: the state is the same",
         [](MainWindow* w) {
             StatusSnapshot s;
             // Two different step texts arrive while the card still says Starting…, so a reader
             // must not be interrupted by either.
             for (const char* step : {"Loading block index", "Verifying blocks"}) {
                 s.step = QLatin1String(step);
                 w->update_status_info(s);
             }
         },
         {}},
        {"running, first status",
         [](MainWindow* w) {
             w->update_button_state(QStringLiteral("running"));
             // All three cards leave their earlier text, so all three speak. The lists are
             // compared in order, which fixes the sequence as block, peers, sync.
             w->update_status_info(WindowTest::status(812360, 8, SyncState::Syncing, 0.5));
         },
         {"block_card 812,360", "peers_card 8", "sync_card Syncing… 50.0 %"}},
        {"more progress, the same state",
         [](MainWindow* w) {
             // Only the fraction moves, from 0.5 to 0.6. The percentage is part of an announcement
             // when the state changes but does not cause one by itself, or a reader would talk
             // through the whole sync.
             w->update_status_info(WindowTest::status(812360, 8, SyncState::Syncing, 0.6));
         },
         {}},
        {"a block and synced",
         [](MainWindow* w) {
             // The peer count stays at 8, so its card keeps silent.
             w->update_status_info(WindowTest::status(812361, 8, SyncState::Synced));
         },
         {"block_card 812,361", "sync_card Synced"}},
        {"no peers",
         [](MainWindow* w) {
             // Zero is a real count and is announced as 0, distinct from the dash that stands for
             // no data.
             w->update_status_info(WindowTest::status(812361, 0, SyncState::Synced));
         },
         {"peers_card 0"}},
        {"stopping",
         [](MainWindow* w) { w->update_button_state(QStringLiteral("stopping")); },
         {"sync_card Stopping…"}},
        {"stopped",
         [](MainWindow* w) {
             // Two calls make up this step, yet each card may announce its dash only once between
             // them.
             w->update_button_state(QStringLiteral("stopped"));
             w->clear_data();
         },
         {"block_card " + kDash, "peers_card " + kDash, "sync_card " + kDash}},
    };
    // The event each platform's bridge passes on.
#ifdef Q_OS_WIN
    const QAccessible::Event announcement = QAccessible::ValueChanged;
#else
    // EventLog stores the new value for one event type and the inserted text for the other, in the
    // same form, so one list of expectations serves both platforms.
    const QAccessible::Event announcement = QAccessible::TextUpdated;
#endif
    for (const auto& s : steps) {
        s.step(window.get());
        // take also empties the log, so each step is compared with its own events alone. An empty
        // list demands silence.
        QCOMPARE(log.take(announcement), s.announced);
    }
}

void TestAccessibility::table_keys_move_and_scroll_data() {
    QTest::addColumn<QVector<int>>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Negative so that it cannot be mistaken for a row; the test replaces it with the measured
    // page size.
    const int page = -1; // the rows a page holds, known once the window is laid out
    QTest::newRow("focus alone") << QVector<int>{} << 0 << 1;
    QTest::newRow("down") << QVector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3 << 1;
    QTest::newRow("up at the top") << QVector<int>{Qt::Key_Up} << 0 << 1;
    QTest::newRow("page down") << QVector<int>{Qt::Key_PageDown} << page << 1;
    // Two pages down and one up end one page from the top, the same row as a single Page Down.
    QTest::newRow("page down, page up")
        << QVector<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp} << page << 1;
    QTest::newRow("end") << QVector<int>{Qt::Key_End} << 999 << 1;
    // The last of the 1000 rows is 999, and Down must stay there rather than wrap to the top.
    QTest::newRow("end, down") << QVector<int>{Qt::Key_End, Qt::Key_Down} << 999 << 1;
    QTest::newRow("end, home") << QVector<int>{Qt::Key_End, Qt::Key_Home} << 0 << 1;
    // Focus starts in column 1, so three presses go 2, 3, 3: the last column holds. The next row
    // does the same at the left edge with 0, 0.
    QTest::newRow("right past the last column")
        << QVector<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 0 << 3;
    QTest::newRow("left to the first") << QVector<int>{Qt::Key_Left, Qt::Key_Left} << 0 << 0;
}

void TestAccessibility::table_keys_move_and_scroll() {
    QFETCH(QVector<int>, keys);
    QFETCH(int, row);
    QFETCH(int, column);
    make_window();
    auto* view = child<PeersTable>("peers_view");
    window->update_peers_list(sample_peers(1000));
    // The distance between two row tops includes any gap between rows, and integer division drops
    // a row that is only partly visible. A viewport 310 high with rows 24 apart would give 12.
    if (row < 0)
        row = view->viewport()->height() / (view->row_rect(1).top() - view->row_rect(0).top());

    // Must exist before the focus moves, because with no further keys the event from entering the
    // table is the one checked at the end.
    EventLog log;
    // Tab from Start; Stop is disabled while idle.
    child<QPushButton>("connect_btn")->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    for (int key : keys)
        QTest::keyClick(view, Qt::Key(key));

    // The model row and column are checked first; the scroll position, the ring and the accessible
    // focus below must all agree with them.
    QCOMPARE(view->currentIndex().row(), row);
    QCOMPARE(view->currentIndex().column(), column);
    // The current row is wholly in view, and the ring goes round it.
    QVERIFY(view->viewport()->geometry().contains(view->row_rect(row)));
    QVERIFY(ring_shown_on(view));
    auto* ring = window->findChild<QWidget*>(QStringLiteral("focus_ring"));
    // focus_rect is relative to the view, while the ring is placed in the view's parent, so the
    // view's position is added before comparing.
    QCOMPARE(ring->geometry(), view->focus_rect().translated(view->pos()));
    if (row == 999)
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    if (row == 0)
        QCOMPARE(view->verticalScrollBar()->value(), 0);

    // A reader is told which cell the keyboard is on.
    QAccessibleInterface* cell = iface(view)->tableInterface()->cellAt(row, column);
    QVERIFY(cell->state().focused);
    const QStringList focus = log.take(QAccessible::Focus);
    QVERIFY(!focus.isEmpty());
    // Several keys may each send a focus event, and the last must name the final cell. For row 0,
    // column 1 that is child 1 * 5 + 2 = 7, so "peers_view 7".
    QCOMPARE(focus.last(), QStringLiteral("peers_view %1").arg(iface(view)->indexOfChild(cell)));
}

void TestAccessibility::buttons_press_from_the_keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    // A QPushButton handles Space by itself, but outside a dialog it ignores Return and Enter
    // unless it is made a default or auto-default button. Qt also gives the two keys separate
    // codes, so each has its own row.
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

void TestAccessibility::buttons_press_from_the_keyboard() {
    QFETCH(int, key);
    make_window();
    auto* start = child<QPushButton>("connect_btn");
    QCOMPARE(QApplication::focusWidget(), start); // the first in the Tab order
    QSignalSpy clicked(start, &QPushButton::clicked);
    QTest::keyClick(start, Qt::Key(key));
    // Exactly one click: a key handled on both press and release, or by two handlers, would show
    // up as two.
    QCOMPARE(clicked.count(), 1);
    // The process starts some time after the click, hence the retry. cleanup then closes the
    // window and waits for the process to end.
    QTRY_COMPARE(dir->daemons(), 1);
}

// Tab order, the ring only after keyboard moves, and a whole run without the mouse.
void TestAccessibility::keyboard_alone_starts_reads_and_stops() {
    make_window();
    auto* start = child<QPushButton>("connect_btn");
    auto* stop = child<QPushButton>("disconnect_btn");
    auto* view = child<PeersTable>("peers_view");
    // The key goes to whichever widget has the focus at the moment of the call, as it would for a
    // user, so repeated calls walk the Tab order.
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    const auto backtab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    };

    auto* settings = child<QPushButton>("settings_btn");
    // The window opens with Start focused and no ring: no key has moved the focus yet.
    QCOMPARE(QApplication::focusWidget(), start);
    QVERIFY(!ring_shown_on(start));
    // While idle the cycle has three stops: Start, table, Settings, and round again.
    tab();
    QCOMPARE(QApplication::focusWidget(), view); // past the disabled Stop
    QVERIFY(ring_shown_on(view));
    tab(); // round to the header
    QCOMPARE(QApplication::focusWidget(), settings);
    QVERIFY(ring_shown_on(settings));
    tab();
    QCOMPARE(QApplication::focusWidget(), start);
    QVERIFY(ring_shown_on(start));

    // A mouse press ends the ring, wherever it lands.
    QTest::mouseClick(window->findChild<QLabel*>(QStringLiteral("footer_label")), Qt::LeftButton);
    // The label does not take the focus, so Start keeps it while the ring goes. Being focused and
    // showing the ring are separate states.
    QCOMPARE(QApplication::focusWidget(), start);
    QVERIFY(!ring_shown_on(start));
    // Backwards from Start the cycle gives Settings and then the table; two Tabs forward return to
    // Start, and the ring must be back.
    backtab();
    QCOMPARE(QApplication::focusWidget(), settings);
    backtab();
    QCOMPARE(QApplication::focusWidget(), view);
    tab();
    tab();
    QCOMPARE(QApplication::focusWidget(), start);
    QVERIFY(ring_shown_on(start));

    QTest::keyClick(start, Qt::Key_Space);
    wait_running();
    // Start went disabled under the focus; Tab goes round Stop and the table now.
    QTRY_VERIFY(!start->isEnabled());
    // Where the focus lands when Start is disabled is left open. Settings, Stop and the table make
    // up the cycle now, so three Tabs are enough to reach the table from any of them, and the
    // bound keeps a broken order from looping for ever.
    for (int i = 0; i < 3 && QApplication::focusWidget() != view; ++i)
        tab();
    QCOMPARE(QApplication::focusWidget(), view);
    // Read from the model because the number of peers comes from the running node, unlike the
    // sample lists used elsewhere.
    const int peers = view->model()->rowCount();
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->currentIndex().row(), peers - 1);
    QAccessibleInterface* last = iface(view)->tableInterface()->cellAt(peers - 1, 1);
    QVERIFY(last->state().focused);
    // The cell the keyboard reached must read the same address the model holds for that row.
    QCOMPARE(last->text(QAccessible::Name), view->model()->index(peers - 1, 1).data().toString());
    tab();
    QCOMPARE(QApplication::focusWidget(), settings);
    tab(); // round past the disabled Start
    QCOMPARE(QApplication::focusWidget(), stop);
    QVERIFY(ring_shown_on(stop));
    // Return stops the run that Space began, so both keys are used on real buttons.
    QTest::keyClick(stop, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000); // once the node has ended
    QCOMPARE(dir->daemons(), 0);
}

// Supplies main, which creates the application object and runs the slots. The moc file must be
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
