// The reader's byte-level pieces: line splitting, each piece as shown, the log classifier.
#include "pipe/lineassembler.h"
#include "text/daemonline.h"
#include "text/logclassifier.h"

#include <QtTest>

// QtTest calls each private slot, once per row where a slot of the same name with _data supplies
// rows; split is no slot, so it is not run as a test. The tests hand in bytes directly and start
// no process.
class TestLogParsing : public QObject {
    Q_OBJECT

    static QList<QByteArray> split(const QList<QByteArray>& chunks, QList<bool>* cuts = nullptr) {
        LineAssembler a;
        QList<QByteArray> out;
        auto sink = [&](const char* p, int n, bool cut) {
            // Copies the bytes, so the list stays valid however long the pointer handed to the
            // sink does.
            out.append(QByteArray(p, n));
            if (cuts)
                cuts->append(cut);
        };
        for (const QByteArray& c : chunks)
            a.feed(c.constData(), static_cast<size_t>(c.size()), sink);
        // Hands over what still waits for a line end. Without it the chunks "hel", "lo\nwor", "ld"
        // would yield "hello" and lose "world".
        a.finish(sink);
        return out;
    }

private slots:
    void line_ends_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("lf") << L{"a\nb\n"} << L{"a", "b"};
        // CR and LF each end a line of their own, so the pair yields the text and then an empty
        // line: "a\r\nb\r\n" gives four lines, not two.
        QTest::newRow("crlf") << L{"a\r\nb\r\n"} << L{"a", "", "b", ""};
        QTest::newRow("lone cr") << L{"10%\r20%\rdone\n"} << L{"10%", "20%", "done"};
        QTest::newRow("split across reads") << L{"hel", "lo\nwor", "ld"} << L{"hello", "world"};
        // The same pair divided between two reads has to give the same lines as in one read.
        QTest::newRow("cr then lf in next read") << L{"a\r", "\nb"} << L{"a", "", "b"};
        QTest::newRow("no line end at all") << L{"tail"} << L{"tail"};
    }
    void line_ends() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(split(chunks), lines);
    }

    // A line with no end is cut into bounded pieces, never inside a UTF-8 character.
    void long_line_is_cut() {
        // With max_line - 1 bytes in front, the two bytes of the é fall on either side of the
        // limit. The cut therefore has to come one byte early, which the last check of this test
        // expects of the first piece.
        QByteArray big(LineAssembler::max_line - 1, 'x');
        big += "\xC3\xA9"; // é straddles the limit
        big += QByteArray(LineAssembler::max_line * 2, 'y');
        const QList<QByteArray> pieces = split({big.left(1000), big.mid(1000)});
        QByteArray joined;
        for (const QByteArray& p : pieces) {
            QVERIFY(p.size() <= LineAssembler::max_line);
            // Half a UTF-8 character decodes to the replacement character, so a cut inside the é
            // would show in the piece before it or the one after.
            QVERIFY(!QString::fromUtf8(p).contains(QChar::ReplacementCharacter));
            joined += p;
        }
        // The pieces joined give the input again, so no byte is dropped or doubled at a cut.
        QCOMPARE(joined, big);
        QCOMPARE(pieces.first().size(), LineAssembler::max_line - 1);
    }

    // A line of exactly the limit is no over-long line, however the reads divide it: a piece
    // taken for the start of a longer one would lose the height at its end.
    void line_at_the_limit_is_whole_data() {
        QTest::addColumn<QList<int>>("reads"); // where the reads end
        QTest::addColumn<bool>("line_end");
        const int max = LineAssembler::max_line;
        QTest::newRow("one read") << QList<int>{} << true;
        QTest::newRow("first byte apart") << QList<int>{1} << true;
        QTest::newRow("last byte apart") << QList<int>{max - 1} << true;
        // The first read fills the limit exactly and the line end comes in the next. The assembler
        // must not report a cut piece before it knows whether more text follows.
        QTest::newRow("line end apart") << QList<int>{max} << true;
        QTest::newRow("no line end") << QList<int>{} << false;
        QTest::newRow("no line end, two reads") << QList<int>{max - 1} << false;
    }
    void line_at_the_limit_is_whole() {
        QFETCH(QList<int>, reads);
        QFETCH(bool, line_end);
        // The ending "height=123" is ten bytes long, so max_line - 10 bytes of filler bring the
        // line to exactly max_line.
        const QByteArray line = QByteArray(LineAssembler::max_line - 10, 'x') + "height=123";
        const QByteArray stream = line + (line_end ? "\n" : "");
        QList<QByteArray> chunks;
        int at = 0;
        // Turns the offsets into chunks. For {1} the loop adds the first byte and the append
        // behind it adds the rest; for an empty list the whole stream is one chunk.
        for (int end : reads) {
            chunks.append(stream.mid(at, end - at));
            at = end;
        }
        chunks.append(stream.mid(at));
        QList<bool> cuts;
        QCOMPARE(split(chunks, &cuts), QList<QByteArray>{line});
        QCOMPARE(cuts, QList<bool>{false});
    }

    // A piece as the console shows it and the classifier reads it.
    void shown_piece_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("shown");
        // True where a number at the end might go on in the next piece: the piece was cut and its
        // last character, format characters aside, is a digit. A blank or a letter after the digit
        // closes the number.
        QTest::addColumn<bool>("open_end");
        QTest::newRow("printable")
            << QByteArray("  tip height=5 \t") << false << "tip height=5" << false;
        QTest::newRow("blanks behind a BOM")
            << QByteArray("\xEF\xBB\xBF \t text\t\xC2\x85") << false << "text" << false;
        QTest::newRow("blanks behind other format characters")
            << QByteArray(" \xE2\x80\x8B\x0B text \x0C\xE2\x80\x8E") << false << "text" << false;
        QTest::newRow("a blank inside stays visible") << QByteArray("a\x0B\xE2\x80\x8B"
                                                                    "b")
                                                      << false << "a\\u000Bb" << false;
        QTest::newRow("only format characters")
            << QByteArray("\xE2\x80\x8B\xEF\xBB\xBF") << false << "" << false;
        QTest::newRow("cut after a digit")
            << QByteArray("height=12") << true << "height=12" << true;
        QTest::newRow("cut after a blank")
            << QByteArray("height=12 ") << true << "height=12" << false;
        QTest::newRow("cut after a digit and format characters")
            << QByteArray("height=12\xE2\x80\x8B\xE2\x80\x8E") << true << "height=12" << true;
        QTest::newRow("cut after a digit, a blank and a format character")
            << QByteArray("height=12 \xE2\x80\x8B") << true << "height=12" << false;
        QTest::newRow("cut after a digit, a format character and a blank")
            << QByteArray("height=12\xE2\x80\x8B ") << true << "height=12" << false;
        QTest::newRow("cut after a letter") << QByteArray("height=12\xC3\xA9") << true
                                            << QString::fromUtf8("height=12\xC3\xA9") << false;
        QTest::newRow("whole line") << QByteArray("height=12") << false << "height=12" << false;
    }
    void shown_piece() {
        QFETCH(QByteArray, piece);
        QFETCH(bool, cut);
        const DaemonLine line(piece.constData(), piece.size(), cut);
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(QString::fromUtf8(line.text(), line.text_size()), "shown");
        QTEST(line.open_end(), "open_end");
    }

    void classify_data() {
        QTest::addColumn<QByteArray>("line");
        // A height of -1 stands for no usable height in the line.
        QTest::addColumn<qint64>("height");
        QTest::addColumn<int>("sync"); // 0 unchanged, 1 synced, 2 syncing
        QTest::addColumn<bool>("warning");
        QTest::newRow("height") << QByteArray("UpdateTip: new best=ab height=120 progress=0.5")
                                << qint64(120) << 0 << false;
        QTest::newRow("first height counts")
            << QByteArray("height=5 then height=9") << qint64(5) << 0 << false;
        QTest::newRow("leading zeros") << QByteArray("height=0012") << qint64(12) << 0 << false;
        QTest::newRow("no digit") << QByteArray("height= none") << qint64(-1) << 0 << false;
        QTest::newRow("digitless first, digits later")
            << QByteArray("height=x height=7") << qint64(7) << 0 << false;
        QTest::newRow("height in own case only")
            << QByteArray("Height=7") << qint64(-1) << 0 << false;
        // One above the largest signed 32-bit value. It has to be ignored, not wrapped to a
        // negative height; the next row shows that the largest value itself still counts.
        QTest::newRow("beyond 32 bits ignored")
            << QByteArray("height=2147483648") << qint64(-1) << 0 << false;
        QTest::newRow("largest 32-bit")
            << QByteArray("height=2147483647") << qint64(2147483647) << 0 << false;
        QTest::newRow("progress done")
            << QByteArray("progress=1.000000") << qint64(-1) << 1 << false;
        QTest::newRow("progress in own case only")
            << QByteArray("PROGRESS=1.000000") << qint64(-1) << 0 << false;
        QTest::newRow("almost done") << QByteArray("progress=0.999999") << qint64(-1) << 0 << false;
        QTest::newRow("synced any case") << QByteArray("Chain SYNCED") << qint64(-1) << 1 << false;
        QTest::newRow("up to date") << QByteArray("tip is Up To Date") << qint64(-1) << 1 << false;
        QTest::newRow("catching up")
            << QByteArray("Catching up blocks") << qint64(-1) << 2 << false;
        QTest::newRow("synchronizing")
            << QByteArray("Synchronizing blockheaders") << qint64(-1) << 2 << false;
        // Both markers occur, and synced wins although the syncing one comes first in the line.
        QTest::newRow("synced wins")
            << QByteArray("synchronizing... synced") << qint64(-1) << 1 << false;
        QTest::newRow("error in capitals") << QByteArray("ERROR: disk") << qint64(-1) << 0 << true;
        QTest::newRow("error without colon")
            << QByteArray("no error here") << qint64(-1) << 0 << false;
        QTest::newRow("marker after UTF-8")
            << QByteArray("\xC3\x89t\xC3\xA9 chain Up To Date") << qint64(-1) << 1 << false;
        // The marker starts at byte 22 of 28 and ends with the line, so the search has to reach
        // the very last byte.
        QTest::newRow("marker at an odd tail")
            << QByteArray("0123456789abcdefghijk FAILED") << qint64(-1) << 0 << true;
        QTest::newRow("failed with height")
            << QByteArray("Failed to connect height=130") << qint64(130) << 0 << true;
    }
    void classify() {
        QFETCH(QByteArray, line);
        QFETCH(qint64, height);
        QFETCH(int, sync);
        QFETCH(bool, warning);
        const LogClassifier::Result r = LogClassifier::classify(line.constData(), line.size());
        QCOMPARE(qint64(r.height), height);
        // Compares the enum by number, which ties the order of its values to the legend on the
        // sync column.
        QCOMPARE(static_cast<int>(r.sync), sync);
        QCOMPARE(r.warning, warning);
    }
};

// Runs the tests without an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestLogParsing)
#include "test_logparsing.moc"
