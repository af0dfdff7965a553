// The outbox between the reader and the GUI thread, driven directly: what it keeps, what it
// drops, in which batches it hands lines out, and when a push asks for a delivery.
#include "base/nodetypes.h"
#include "pipe/logoutbox.h"

#include <QSemaphore>
#include <QtTest>

#include <climits>
#include <thread>

namespace {

// One entry as a trace shows it: its text, "/size" for a padded line, "!level" unless it is
// a daemon line, "@block" for the status after it.
QString shown(const LogOutbox::Entry& e) {
    const QString text = QString::fromUtf8(e.text);
    const QString name = text.section(QLatin1Char('.'), 0, 0);
    QString out = name == text ? text : name + QLatin1Char('/') + QString::number(text.size());
    if (e.level != LogLevel::Log)
        out += QLatin1Char('!') + level_name(e.level);
    if (e.status_after)
        out += QLatin1Char('@') + QString::number(e.status_after->block);
    return out;
}

// The number of a plain numbered daemon line ("17"), else 0.
int number_of(const LogOutbox::Entry& e) {
    const int n = e.text.toInt();
    return e.level == LogLevel::Log && !e.status_after ? qMax(n, 0) : 0;
}

// A batch as one line, "lead@5 1..3 x@7; more": runs of plain numbered lines are shortened to
// their first and last number.
QString shown(const LogOutbox::Batch& batch, bool more) {
    QStringList parts;
    if (batch.leading_status)
        parts << QStringLiteral("lead@%1").arg(batch.leading_status->block);
    int first = 0;
    int last = 0;
    auto end_run = [&] {
        if (first > 0)
            parts << (first == last ? QString::number(first)
                                    : QStringLiteral("%1..%2").arg(first).arg(last));
        first = 0;
    };
    for (const LogOutbox::Entry& e : batch.entries) {
        const int n = number_of(e);
        if (first > 0 && n == last + 1) {
            last = n;
            continue;
        }
        end_run();
        if (n > 0)
            first = last = n;
        else
            parts << shown(e);
    }
    end_run();
    return (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QLatin1Char(' '))) +
           (more ? QStringLiteral("; more") : QStringLiteral("; empty"));
}

bool push(LogOutbox& box, const QByteArray& text, LogLevel level) {
    return box.push_line(text.constData(), text.size(), level);
}

// The reader's side of one read: its writer, and the bytes it lends, overwritten at each
// commit so that a line the outbox did not copy shows.
struct Read {
    explicit Read(LogOutbox& box) : writer(box) {}
    LogOutbox::Writer writer;
    QByteArray lent;
};

// Runs one step on box and returns what the trace shows of it:
//   "line NAME [SIZE]", "error ...", "info ...": a line, padded with '.' to SIZE bytes;
//     "woke" when the push asked for a delivery, else "queued"
//   "lines A..B": daemon lines "A" to "B"; "woke at" the lines whose push asked, or "queued"
//   "status N": a status at block N; "woke" or "queued"
//   "read ...": any of these through the reader's writer instead, "staged"; "read lent A..B"
//     the lines "A" to "B" out of lent bytes
//   "commit": the writer hands over; "woke" or "queued"
//   "take E [B]": a take of at most E entries and B bytes; the batch
QString run_step(LogOutbox& box, Read& read, const QString& step) {
    QStringList w = step.split(QLatin1Char(' '));
    const bool staged = w[0] == QLatin1String("read");
    if (staged)
        w.removeFirst();
    const QString& op = w[0];
    auto line = [&](const QByteArray& text, LogLevel level) {
        if (!staged)
            return push(box, text, level);
        read.writer.push_line(text.constData(), text.size(), level);
        return false;
    };
    auto outcome = [staged](bool woke) {
        return staged ? QStringLiteral("staged")
               : woke ? QStringLiteral("woke")
                      : QStringLiteral("queued");
    };
    if (op == QLatin1String("line") || op == QLatin1String("error") ||
        op == QLatin1String("info")) {
        QByteArray text = w[1].toUtf8();
        if (w.size() > 2)
            text = text.leftJustified(w[2].toInt(), '.');
        const LogLevel level = op == QLatin1String("line") ? LogLevel::Log : level_from_name(op);
        return outcome(line(text, level));
    }
    if (op == QLatin1String("lines")) {
        const int first = w[1].section(QStringLiteral(".."), 0, 0).toInt();
        const int last = w[1].section(QStringLiteral(".."), 1, 1).toInt();
        QStringList woke;
        for (int n = first; n <= last; ++n)
            if (line(QByteArray::number(n), LogLevel::Log))
                woke << QString::number(n);
        if (staged)
            return outcome(false);
        return woke.isEmpty() ? QStringLiteral("queued")
                              : QStringLiteral("woke at ") + woke.join(QLatin1Char(','));
    }
    if (op == QLatin1String("lent")) {
        const int first = w[1].section(QStringLiteral(".."), 0, 0).toInt();
        const int last = w[1].section(QStringLiteral(".."), 1, 1).toInt();
        QVector<int> ends;
        for (int n = first; n <= last; ++n) {
            read.lent += QByteArray::number(n) + '\n';
            ends << read.lent.size() - 1;
        }
        read.writer.lend(read.lent.constData(), static_cast<std::size_t>(read.lent.size()));
        for (int i = 0, begin = 0; i < ends.size(); begin = ends[i++] + 1)
            read.writer.push_line(read.lent.constData() + begin, ends[i] - begin, LogLevel::Log);
        return outcome(false);
    }
    if (op == QLatin1String("status")) {
        StatusSnapshot s;
        s.block = w[1].toInt();
        if (staged) {
            read.writer.push_status(s);
            return outcome(false);
        }
        return outcome(box.push_status(s));
    }
    if (op == QLatin1String("commit")) {
        const bool woke = read.writer.commit();
        read.lent.fill('x');
        read.lent.clear();
        return outcome(woke);
    }
    if (op == QLatin1String("take")) {
        bool more = true;
        const LogOutbox::Batch batch =
            box.take(w[1].toInt(), w.size() > 2 ? w[2].toInt() : INT_MAX, &more);
        return shown(batch, more);
    }
    return QStringLiteral("unknown step ") + step;
}

} // namespace

class TestLogOutbox : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void handoff_between_threads();
};

void TestLogOutbox::rules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("trace");

    QTest::newRow("lines come out in order with their levels")
        << QStringList{"line a", "error b", "info c", "line d", "take 10"}
        << QStringList{"woke", "queued", "queued", "queued", "a b!error c!info d; empty"};
    QTest::newRow("a status rides after the line before it")
        << QStringList{"line a", "status 5", "line b", "take 10"}
        << QStringList{"woke", "queued", "queued", "a@5 b; empty"};
    QTest::newRow("a newer status after the same line replaces the older")
        << QStringList{"line a", "status 5", "status 6", "take 10"}
        << QStringList{"woke", "queued", "queued", "a@6; empty"};
    QTest::newRow("a status with no lines waiting leads")
        << QStringList{"status 5", "take 10"} << QStringList{"woke", "lead@5; empty"};
    QTest::newRow("of two leading statuses the newer is kept")
        << QStringList{"status 5", "status 6", "take 10"}
        << QStringList{"woke", "queued", "lead@6; empty"};
    QTest::newRow("a leading status stays ahead of later lines")
        << QStringList{"status 5", "line a", "status 6", "take 10"}
        << QStringList{"woke", "queued", "queued", "lead@5 a@6; empty"};
    QTest::newRow("a leading status comes once, with the first take")
        << QStringList{"status 5", "lines 1..3", "take 1", "take 5"}
        << QStringList{"woke", "queued", "lead@5 1; more", "2..3; empty"};

    QTest::newRow("at capacity the oldest lines are dropped")
        << QStringList{"lines 1..600", "take 1000"} << QStringList{"woke at 1", "101..600; empty"};
    QTest::newRow("exactly capacity drops nothing")
        << QStringList{"lines 1..500", "take 1000"} << QStringList{"woke at 1", "1..500; empty"};
    QTest::newRow("a dropped line's status moves to the front")
        << QStringList{"lines 1..1", "status 7", "lines 2..501", "take 1000"}
        << QStringList{"woke at 1", "queued", "queued", "lead@7 2..501; empty"};
    QTest::newRow("of the dropped lines' statuses only the newest is kept")
        << QStringList{"lines 1..1", "status 7",     "lines 2..2",
                       "status 8",   "lines 3..502", "take 1000"}
        << QStringList{"woke at 1", "queued", "queued", "queued", "queued", "lead@8 3..502; empty"};
    QTest::newRow("a dropped line's status replaces an older leading one")
        << QStringList{"status 5", "lines 1..1", "status 7", "lines 2..501", "take 1000"}
        << QStringList{"woke", "queued", "queued", "queued", "lead@7 2..501; empty"};
    QTest::newRow("a line taking a dropped one's place keeps only its own text, level, status")
        << QStringList{"lines 1..1", "status 7", "lines 2..500", "error long 40", "take 1000"}
        << QStringList{"woke at 1", "queued", "queued", "queued",
                       "lead@7 2..500 long/40!error; empty"};

    QTest::newRow("a take honours max_entries")
        << QStringList{"lines 1..5", "take 2", "take 2", "take 2"}
        << QStringList{"woke at 1", "1..2; more", "3..4; more", "5; empty"};
    QTest::newRow("a take that drains the outbox has nothing more")
        << QStringList{"lines 1..3", "take 3"} << QStringList{"woke at 1", "1..3; empty"};
    QTest::newRow("the byte bound counts from the first line")
        << QStringList{"line a 10", "line b 10", "line c 10", "take 100 25", "take 100 25"}
        << QStringList{"woke", "queued", "queued", "a/10 b/10; more", "c/10; empty"};
    QTest::newRow("the byte bound may be met exactly")
        << QStringList{"line a 10", "line b 10", "take 100 20"}
        << QStringList{"woke", "queued", "a/10 b/10; empty"};
    QTest::newRow("a first line beyond the byte bound comes out alone")
        << QStringList{"line big 100", "line b 1", "take 100 10", "take 100 10"}
        << QStringList{"woke", "queued", "big/100; more", "b; empty"};
    QTest::newRow("a later line beyond the byte bound waits for the next take")
        << QStringList{"line a", "line big 100", "take 100 10", "take 100 10"}
        << QStringList{"woke", "queued", "a; more", "big/100; empty"};
    QTest::newRow("a take from an empty outbox")
        << QStringList{"take 10", "line a"} << QStringList{"nothing; empty", "woke"};

    QTest::newRow("only a push onto an empty outbox asks for a delivery")
        << QStringList{"line a",   "take 10", "line b",   "line c", "take 1",  "line d",
                       "status 1", "take 10", "status 2", "line e", "take 10", "line f"}
        << QStringList{"woke",   "a; empty",     "woke", "queued", "b; more",         "queued",
                       "queued", "c d@1; empty", "woke", "queued", "lead@2 e; empty", "woke"};

    // One read of the pipe, handed over at once, comes out as if pushed line by line.
    QTest::newRow("a read's lines and statuses come out in order")
        << QStringList{"read lines 1..3", "read status 5", "read error e",
                       "read status 6",   "commit",        "take 10"}
        << QStringList{"staged", "staged", "staged", "staged", "woke", "1..2 3@5 e!error@6; empty"};
    QTest::newRow("of a read beyond capacity the newest lines are kept, a dropped status leads")
        << QStringList{"read lines 1..1", "read status 7", "read lines 2..600", "commit",
                       "take 1000"}
        << QStringList{"staged", "staged", "staged", "woke", "lead@7 101..600; empty"};
    QTest::newRow("a read's lines push out the oldest waiting, their statuses lead")
        << QStringList{"lines 1..100",        "status 4", "lines 101..301",
                       "read lines 302..700", "commit",   "take 1000"}
        << QStringList{"woke at 1", "queued", "queued",
                       "staged",    "queued", "lead@4 201..700; empty"};
    QTest::newRow("a read's first status rides after the line waiting")
        << QStringList{"line a", "read status 5", "read line b", "commit", "take 10"}
        << QStringList{"woke", "staged", "staged", "queued", "a@5 b; empty"};
    QTest::newRow("a read's status alone leads")
        << QStringList{"read status 5", "commit", "take 10"}
        << QStringList{"staged", "woke", "lead@5; empty"};
    QTest::newRow("lent lines are copied when handed over")
        << QStringList{"read lent 1..600", "commit", "read lent 601..602",
                       "read line x",      "commit", "take 1000"}
        << QStringList{"staged", "woke", "staged", "staged", "queued", "104..602 x; empty"};
    QTest::newRow("a commit of nothing asks for nothing")
        << QStringList{"commit", "line a", "commit", "take 10"}
        << QStringList{"queued", "woke", "queued", "a; empty"};
}

void TestLogOutbox::rules() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, trace);
    LogOutbox box;
    Read read(box);
    QStringList seen;
    for (const QString& step : steps)
        seen << run_step(box, read, step);
    QCOMPARE(seen, trace);
}

// The reader's side pushes as fast as it can and wakes the taker only when a push says so;
// the taker takes until nothing is left. No wake-up is lost or spare, the lines that come
// out rise, and the last line and the last status always arrive.
void TestLogOutbox::handoff_between_threads() {
    constexpr int lines = 100000;
    LogOutbox box;
    QSemaphore wake;
    std::thread reader([&] {
        for (int n = 1; n <= lines; ++n) {
            const QByteArray text = QByteArray::number(n);
            if (box.push_line(text.constData(), text.size(), LogLevel::Log))
                wake.release();
            if (n % 1000 == 0) {
                StatusSnapshot s;
                s.block = n;
                if (box.push_status(s))
                    wake.release();
            }
        }
    });

    int last_line = 0;
    int last_status = 0;
    bool rising = true;
    while (last_line < lines || last_status < lines) {
        if (!wake.tryAcquire(1, 20000))
            break; // a lost wake-up
        bool more = true;
        while (more) {
            const LogOutbox::Batch batch = box.take(64, 16384, &more);
            if (batch.leading_status) {
                rising = rising && batch.leading_status->block > last_status;
                last_status = batch.leading_status->block;
            }
            for (const LogOutbox::Entry& e : batch.entries) {
                const int n = e.text.toInt();
                rising = rising && n > last_line;
                last_line = n;
                if (e.status_after) {
                    rising = rising && e.status_after->block == n && n > last_status;
                    last_status = n;
                }
            }
        }
    }
    reader.join();
    QVERIFY(rising);
    QCOMPARE(last_line, lines);
    QCOMPARE(last_status, lines);
    QCOMPARE(wake.available(), 0);
}

QTEST_GUILESS_MAIN(TestLogOutbox)
#include "test_logoutbox.moc"
