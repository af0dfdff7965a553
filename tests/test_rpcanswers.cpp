// Reading the client's JSON answers into chain state and peer rows.
#include "rpc/rpcanswers.h"
#include "text/outsidetext.h"

#include <QtTest>

namespace {
// Feeds literal client output to the RpcAnswers parsers, with no node or client process involved.
// Most checks are tables: a slot ending in _data fills rows, and the slot of the same name runs
// once for each row, parsing the bytes and comparing the return value, the error text and the
// fields read. The parsers hand back results through pointers, so the checks use local variables
// that start fresh for every row. Peer uptimes are measured against the fixed time below, passed
// in as an argument, which keeps the expected minutes independent of the machine's clock.
constexpr qint64 now = 1800000000;
}

// Qt finds the tests as private slots and pairs table and check by name alone, so renaming
// one_number without one_number_data leaves its QFETCH calls without data.
class TestRpcAnswers : public QObject {
    Q_OBJECT
private slots:
    // In rows where ok is false, the two zeros only fill the columns; blockchain_info compares the
    // numbers after a successful parse alone.
    void blockchain_info_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("headers");
        QTest::newRow("equal") << QByteArray(R"({"blocks":100,"headers":100})") << true << 100
                               << 100;
        QTest::newRow("behind") << QByteArray(R"({"blocks":99,"headers":100,"chain":"main"})")
                                << true << 99 << 100;
        // An absent field reads as 0 and is no error, so a client that leaves out headers still
        // gives a usable answer.
        QTest::newRow("no headers") << QByteArray(R"({"blocks":7})") << true << 7 << 0;
        QTest::newRow("empty object") << QByteArray("{}") << true << 0 << 0;
        // Negative counts pass through unchanged: -1 is a valid 32-bit integer and is neither
        // refused nor raised to 0.
        QTest::newRow("negative, early start-up")
            << QByteArray(R"({"blocks":-1,"headers":0})") << true << -1 << 0;
        // 5000000000 is above 2147483647, the largest 32-bit signed value; the answer is refused
        // rather than wrapped or clamped.
        QTest::newRow("beyond 32 bits")
            << QByteArray(R"({"blocks":5000000000})") << false << 0 << 0;
        QTest::newRow("a string") << QByteArray(R"({"blocks":"12"})") << false << 0 << 0;
        // A number with a fraction is refused, not rounded: 1.5 becomes neither 1 nor 2.
        QTest::newRow("a fraction") << QByteArray(R"({"blocks":1.5})") << false << 0 << 0;
        // A null field differs from an absent one: null has the wrong type and fails the parse,
        // while a missing field would read as 0.
        QTest::newRow("null") << QByteArray(R"({"blocks":null})") << false << 0 << 0;
        QTest::newRow("not JSON") << QByteArray(R"({"blocks": 12,)") << false << 0 << 0;
        // Valid JSON is not enough; the top level has to be an object.
        QTest::newRow("an array") << QByteArray("[1,2]") << false << 0 << 0;
        QTest::newRow("empty output") << QByteArray("") << false << 0 << 0;
    }
    void blockchain_info() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        RpcAnswers::ChainInfo info;
        QString error;
        QCOMPARE(RpcAnswers::parse_blockchain_info(json, &info, &error), ok);
        // The error text is set exactly when the parse fails, so a caller may go by either the
        // return value or the text.
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QTEST(info.blocks, "blocks");
            QTEST(info.headers, "headers");
        }
    }

    // An answer read for one number: the method and the field name it; the number follows
    // the rules above, and an error says which call answered what.
    // verificationprogress in range, or ignored: never an error.
    void verification_progress_data() {
        // The expected value -1 stands for "no progress known". Both ends of the range 0 to 1
        // count as real progress.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("progress");
        // Row values have to match the column's type exactly, hence -1.0 and 0.0 here; a plain -1
        // would be an int in a double column.
        QTest::newRow("absent") << QByteArray(R"({"blocks":1,"headers":2})") << -1.0;
        QTest::newRow("zero") << QByteArray(R"({"verificationprogress":0})") << 0.0;
        QTest::newRow("87.4 %") << QByteArray(R"({"verificationprogress":0.874})") << 0.874;
        QTest::newRow("one") << QByteArray(R"({"verificationprogress":1})") << 1.0;
        // Out of range means unknown, not clamped: 1.2 gives -1, not 1.
        QTest::newRow("above one") << QByteArray(R"({"verificationprogress":1.2})") << -1.0;
        QTest::newRow("negative") << QByteArray(R"({"verificationprogress":-0.1})") << -1.0;
        // Text holding a number is not converted, yet unlike text in blocks it leaves the rest of
        // the answer valid.
        QTest::newRow("text") << QByteArray(R"({"verificationprogress":"0.5"})") << -1.0;
        QTest::newRow("null") << QByteArray(R"({"verificationprogress":null})") << -1.0;
    }

    void verification_progress() {
        QFETCH(QByteArray, json);
        RpcAnswers::ChainInfo info;
        QString error;
        // Parsing has to succeed in every row, including those with an unusable progress, since
        // one bad optional field must not cost the block counts.
        QVERIFY2(RpcAnswers::parse_blockchain_info(json, &info, &error), qPrintable(error));
        QTEST(info.progress, "progress");
    }

    // What the client says while the node starts, and what it says otherwise.
    void starting_answer_data() {
        // The answer counts as "starting" by its code, -28; the text after "error message:" is
        // what gets passed on.
        QTest::addColumn<QByteArray>("error_output");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<QString>("message");
        QTest::newRow("message on its own line")
            << QByteArray("error code: -28\nerror message:\nLoading block index…\n") << true
            << QStringLiteral("Loading block index…");
        // The message may follow the colon directly or stand on the next line; both give the same
        // bare text, without the space or the line end.
        QTest::newRow("message after the colon")
            << QByteArray("error code: -28\nerror message: Verifying blocks…\n") << true
            << QStringLiteral("Verifying blocks…");
        QTest::newRow("control characters are escaped")
            << QByteArray("error code: -28\nerror message:\nRewinding\x1b[31m blocks\n") << true
            << QStringLiteral("Rewinding\\u001B[31m blocks");
        // Same layout with a different code: the message "x" must not be handed out, so the
        // expected text is empty.
        QTest::newRow("another error")
            << QByteArray("error code: -32601\nerror message:\nx\n") << false << QString();
        QTest::newRow("no connection")
            << QByteArray("error: Could not connect to the server 127.0.0.1:1\n") << false
            << QString();
        QTest::newRow("nothing") << QByteArray() << false << QString();
    }

    void starting_answer() {
        QFETCH(QByteArray, error_output);
        QString message;
        // The message is compared in the false rows too, which holds parse_starting to leaving it
        // empty when the node isn't starting.
        QTEST(RpcAnswers::parse_starting(error_output, &message), "starting");
        QTEST(message, "message");
    }

    // The error column holds the beginning of the expected text, and an empty one means success.
    // The value column is compared only on success.
    void one_number_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("the field")
            << "getmempoolinfo"
            << "size" << QByteArray(R"({"size":42,"bytes":9000})") << 42 << "";
        QTest::newRow("another method's field")
            << "getnetworkinfo"
            << "connections" << QByteArray(R"({"connections":8})") << 8 << "";
        QTest::newRow("absent") << "getmempoolinfo"
                                << "size" << QByteArray(R"({"bytes":9000})") << 0 << "";
        // Field errors name the key, while a wrong top-level shape names the method, so the text
        // tells which part of the call went wrong.
        QTest::newRow("beyond 32 bits") << "getmempoolinfo"
                                        << "size" << QByteArray(R"({"size":5000000000})") << 0
                                        << "'size' is not a 32-bit integer";
        QTest::newRow("a string") << "getmempoolinfo"
                                  << "size" << QByteArray(R"({"size":"3"})") << 0
                                  << "'size' is not a 32-bit integer";
        QTest::newRow("an array") << "getmempoolinfo"
                                  << "size" << QByteArray("[3]") << 0
                                  << "getmempoolinfo did not answer a JSON object";
        // Only the start of this error is fixed; whatever detail follows "invalid JSON" is left
        // open.
        QTest::newRow("not JSON") << "getnetworkinfo"
                                  << "connections" << QByteArray("<html>") << 0 << "invalid JSON";
    }
    void one_number() {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        // No row expects -7, so the "absent" row passes only if the parser really writes 0 instead
        // of leaving the variable alone.
        int value = -7;
        QString why;
        QCOMPARE(RpcAnswers::parse_number(json, method, key, &value, &why), error.isEmpty());
        // The two cases are split because every string starts with an empty one: startsWith alone
        // would let an unexpected error through in a row that expects none.
        QVERIFY2(error.isEmpty() ? why.isEmpty() : why.startsWith(error), qPrintable(why));
        if (error.isEmpty())
            QTEST(value, "value");
    }

    // One element each: the row it gives, or none when it is dropped.
    void peer_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("uptime");
        // The conntime repeats the value of now, so these peers are 0 minutes old and show the
        // minimum of 1. Change one without the other and the uptimes in the addr rows may shift.
        const QByteArray tail = ",\"inbound\":false,\"subver\":\"/Q:1/\",\"conntime\":1800000000}";
        auto addr = [&](const char* a) { return QByteArray("{\"addr\":\"") + a + '"' + tail; };
        QTest::newRow("ipv4") << addr("203.0.113.7:700") << true << "203.0.113.7"
                              << "outbound"
                              << "Q:1" << 1;
        // Brackets and port both go: "[2001:db8::7]:7447" leaves "2001:db8::7".
        QTest::newRow("ipv6") << addr("[2001:db8::7]:7447") << true << "2001:db8::7"
                              << "outbound"
                              << "Q:1" << 1;
        QTest::newRow("no port") << addr("seed.example") << true << "seed.example"
                                 << "outbound"
                                 << "Q:1" << 1;
        // Without brackets, an address with several colons has no port to remove; cutting at the
        // last colon would turn "2001:db8::1" into "2001:db8:".
        QTest::newRow("bare ipv6") << addr("2001:db8::1") << true << "2001:db8::1"
                                   << "outbound"
                                   << "Q:1" << 1;
        QTest::newRow("loopback") << addr("127.0.0.1:700") << false << ""
                                  << ""
                                  << "" << 0;
        QTest::newRow("loopback prefix") << addr("127.0.0.15:700") << false << ""
                                         << ""
                                         << "" << 0;
        QTest::newRow("ipv6 loopback") << addr("[::1]:700") << false << ""
                                       << ""
                                       << "" << 0;
        // As shown: what draws nothing, or brackets, hide no local address.
        QTest::newRow("override before loopback") << addr("\\u202E127.0.0.1:700") << false << ""
                                                  << ""
                                                  << "" << 0;
        QTest::newRow("loopback in brackets") << addr("[127.0.0.1]:700") << false << ""
                                              << ""
                                              << "" << 0;
        // Like the bare address above, "::1" has to be kept whole to be recognised; taking its 1
        // for a port would leave a lone colon.
        QTest::newRow("bare ipv6 loopback") << addr("::1") << false << ""
                                            << ""
                                            << "" << 0;
        QTest::newRow("no host in brackets") << addr("[]:7447") << false << ""
                                             << ""
                                             << "" << 0;
        // Both characters are removed because they draw nothing, and what remains is an empty
        // host, which drops the peer.
        QTest::newRow("only format characters") << addr("\\u200B\\uFEFF") << false << ""
                                                << ""
                                                << "" << 0;
        // A host that draws as blank names no peer.
        QTest::newRow("blank addr") << addr(" ") << false << ""
                                    << ""
                                    << "" << 0;
        QTest::newRow("blank host") << addr(" :1") << false << ""
                                    << ""
                                    << "" << 0;
        // The Hangul filler is classed as a letter, so trimming white space alone would keep this
        // host although it shows as blank. The Braille blank in the next row is likewise no white
        // space.
        QTest::newRow("Hangul fillers as host") << addr("\\u3164\\u3164\\u3164:1") << false << ""
                                                << ""
                                                << "" << 0;
        QTest::newRow("Braille blank in brackets") << addr("[\\u2800]:1") << false << ""
                                                   << ""
                                                   << "" << 0;
        // Nor does one of marks with nothing to sit on, which would show as their escapes.
        QTest::newRow("combining grave as host") << addr("\\u0300:7447") << false << ""
                                                 << ""
                                                 << "" << 0;
        QTest::newRow("combining half mark as host") << addr("\\ufe20:7447") << false << ""
                                                     << ""
                                                     << "" << 0;
        // A mixture of marks and blanks is dropped just like either kind alone; the space between
        // them does not give the marks anything to sit on.
        QTest::newRow("marks and blanks in brackets")
            << addr("[\\u0301 \\u20dd\\u2800]:1") << false << ""
            << ""
            << "" << 0;
        // A mark on the host's own letters stays, and a mark on ASCII shows.
        QTest::newRow("a mark on a letter of its script")
            << addr("\\u0915\\u093c.example:1") << true << QStringLiteral("\u0915\u093c.example")
            << "outbound"
            << "Q:1" << 1;
        // The expected text ends in a literal backslash, u and four digits, so this host can't be
        // mistaken for plain 203.0.113.9.
        QTest::newRow("a mark on an ASCII host")
            << addr("203.0.113.9\\u0300:1") << true << "203.0.113.9\\u0300"
            << "outbound"
            << "Q:1" << 1;
        // Blanks are trimmed on both sides once the port is off: a no-break space in front, an
        // ordinary space before the colon.
        QTest::newRow("blanks around a host")
            << addr("\\u00A0203.0.113.9 :1") << true << "203.0.113.9"
            << "outbound"
            << "Q:1" << 1;
        QTest::newRow("empty addr") << addr("") << false << ""
                                    << ""
                                    << "" << 0;
        // An absent addr drops the peer without an error, whereas an addr of the wrong type fails
        // the whole answer, as peer_info_errors_data has it.
        QTest::newRow("absent addr") << QByteArray(R"({"inbound":false})") << false << ""
                                     << ""
                                     << "" << 0;

        // No conntime is given here, and the uptime then falls back to 1.
        auto inbound = [](const char* v) {
            return QByteArray(R"({"addr":"198.51.100.1:1","subver":"/Q:1/","inbound":)") + v + "}";
        };
        QTest::newRow("inbound true") << inbound("true") << true << "198.51.100.1"
                                      << "inbound"
                                      << "Q:1" << 1;
        // A value that is present is judged by its truth: null, 0 and empty text mean outbound, 1
        // and true mean inbound.
        QTest::newRow("inbound null") << inbound("null") << true << "198.51.100.1"
                                      << "outbound"
                                      << "Q:1" << 1;
        QTest::newRow("inbound 0") << inbound("0") << true << "198.51.100.1"
                                   << "outbound"
                                   << "Q:1" << 1;
        QTest::newRow("inbound 1") << inbound("1") << true << "198.51.100.1"
                                   << "inbound"
                                   << "Q:1" << 1;
        QTest::newRow("inbound empty text") << inbound(R"("")") << true << "198.51.100.1"
                                            << "outbound"
                                            << "Q:1" << 1;
        // A missing inbound means inbound, the opposite of null, so the two must not be folded
        // into one case. The missing subver shows as "v?".
        QTest::newRow("inbound absent")
            << QByteArray(R"({"addr":"198.51.100.1:1"})") << true << "198.51.100.1"
            << "inbound"
            << "v?" << 1;

        auto subver = [](const char* v) {
            return QByteArray(R"({"addr":"198.51.100.2:1","inbound":true,"subver":)") + v + "}";
        };
        QTest::newRow("subver plain") << subver(R"("/Name:1.2.3/")") << true << "198.51.100.2"
                                      << "inbound"
                                      << "Name:1.2.3" << 1;
        // Only the first non-empty part between slashes is shown: "/A:1/B:2/" gives "A:1".
        QTest::newRow("subver two parts") << subver(R"("/A:1/B:2/")") << true << "198.51.100.2"
                                          << "inbound"
                                          << "A:1" << 1;
        QTest::newRow("subver empty") << subver(R"("")") << true << "198.51.100.2"
                                      << "inbound"
                                      << "v?" << 1;
        // In JSON "\/" is just an escaped slash, so the value is three slashes with no part
        // between them.
        QTest::newRow("subver only slashes") << subver(R"("\/\/\/")") << true << "198.51.100.2"
                                             << "inbound"
                                             << "v?" << 1;
        QTest::newRow("subver only format characters")
            << subver(R"("/\u200b\u202e/")") << true << "198.51.100.2"
            << "inbound"
            << "v?" << 1;
        // The override has to be gone before the text is split at slashes. Otherwise it would be
        // the first part, and the version behind it would be lost. The line separator falls into a
        // later part and doesn't show.
        QTest::newRow("subver behind an override")
            << subver(R"("\u202e/Quarnel:1.4.2/\u2028")") << true << "198.51.100.2"
            << "inbound"
            << "Quarnel:1.4.2" << 1;
        // Markup gets no special treatment: the slash of the closing tag ends the first part,
        // leaving "<b>bold<". Whoever displays the version has to treat it as plain text.
        QTest::newRow("subver markup kept as text")
            << subver(R"("<b>bold</b>")") << true << "198.51.100.2"
            << "inbound"
            << "<b>bold<" << 1;

        // Peers choose these strings: nothing in them may reorder, split or hide the row.
        QTest::newRow("RLO in subver")
            << subver(R"("/Quarnel:\u202E1.4.2/")") << true << "198.51.100.2"
            << "inbound"
            << "Quarnel:1.4.2" << 1;
        // Two treatments meet in these rows: direction overrides and joiners are removed, while
        // line separators and NUL stay visible as escapes.
        QTest::newRow("line separator in subver")
            << subver(R"("/Quarnel:1.4.2\u2028Ferrule:0.1/")") << true << "198.51.100.2"
            << "inbound"
            << "Quarnel:1.4.2\\u2028Ferrule:0.1" << 1;
        QTest::newRow("NUL in subver") << subver(R"("/Q\u0000:1/")") << true << "198.51.100.2"
                                       << "inbound"
                                       << "Q\\u0000:1" << 1;
        // Half a surrogate pair is no character; it is replaced by U+FFFD, whose UTF-8 bytes are
        // EF BF BD.
        QTest::newRow("lone surrogate in subver")
            << subver(R"("/Q\ud800:1/")") << true << "198.51.100.2"
            << "inbound" << QString::fromUtf8("Q\xEF\xBF\xBD:1") << 1;
        // Without its joiner the single combined picture falls apart into two separate emoji,
        // which is what the expected bytes spell.
        QTest::newRow("ZWJ emoji in subver")
            << subver(R"("/\ud83d\udc68\u200d\ud83d\udc69/")") << true << "198.51.100.2"
            << "inbound" << QString::fromUtf8("\xF0\x9F\x91\xA8\xF0\x9F\x91\xA9") << 1;
        QTest::newRow("RLO in addr") << addr("203.0.\\u202E113.7:7447") << true << "203.0.113.7"
                                     << "outbound"
                                     << "Q:1" << 1;
        // The byte order mark vanishes, but the paragraph separator before the port stays in the
        // host as an escape.
        QTest::newRow("BOM and separator in addr")
            << addr("\\uFEFF203.0.113.7\\u2029:7447") << true << "203.0.113.7\\u2029"
            << "outbound"
            << "Q:1" << 1;

        auto conntime = [](qint64 t) {
            return QByteArray(R"({"addr":"198.51.100.3:1","inbound":true,"conntime":)") +
                   QByteArray::number(t) + "}";
        };
        // Uptime is in whole minutes and at least 1: 30 / 60 gives 0 and is raised to 1.
        QTest::newRow("30 s ago") << conntime(now - 30) << true << "198.51.100.3"
                                  << "inbound"
                                  << "v?" << 1;
        // Whole minutes are rounded down: 150 / 60 is 2.5 and shows as 2.
        QTest::newRow("150 s ago") << conntime(now - 150) << true << "198.51.100.3"
                                   << "inbound"
                                   << "v?" << 2;
        // A connection time an hour ahead would give -60 minutes; the minimum of 1 also covers
        // peers whose time lies after now.
        QTest::newRow("in the future") << conntime(now + 3600) << true << "198.51.100.3"
                                       << "inbound"
                                       << "v?" << 1;
    }
    void peer() {
        QFETCH(QByteArray, element);
        QFETCH(bool, kept);
        PeerList peers;
        QString error;
        // A dropped peer is not an error, so the parse must succeed for rows with kept false as
        // well.
        QVERIFY2(RpcAnswers::parse_peer_info("[" + element + "]", now, &peers, &error),
                 qPrintable(error));
        // This check also guards the indexing below: QCOMPARE leaves the function on a mismatch,
        // so peers[0] is never read from an empty list.
        QCOMPARE(peers.size(), kept ? 1 : 0);
        if (kept) {
            QTEST(peers[0].ip, "ip");
            QTEST(peers[0].direction, "direction");
            QTEST(peers[0].version, "version");
            QTEST(peers[0].uptime, "uptime");
        }
    }

    void peer_info_errors_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>");
        // The opposite of the chain answer: here the top level has to be an array, and a lone peer
        // object is refused.
        QTest::newRow("an object") << QByteArray(R"({"addr":"203.0.113.7:1"})");
        QTest::newRow("element not an object") << QByteArray("[1]");
        QTest::newRow("addr not text") << QByteArray(R"([{"addr":7}])");
        // The addr is valid, so the text in conntime is the only thing that can make this parse
        // fail.
        QTest::newRow("conntime not a number") << QByteArray(R"([{"addr":"a:1","conntime":"x"}])");
    }
    void peer_info_errors() {
        QFETCH(QByteArray, json);
        PeerList peers;
        QString error;
        QVERIFY(!RpcAnswers::parse_peer_info(json, now, &peers, &error));
        QVERIFY(!error.isEmpty());
    }

    // A peer's own strings are cut to a bound, however long they come.
    void long_strings_are_bounded_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("version");
        const QByteArray huge(10 * 1024 * 1024, 'a');
        // A shortened string is peer_max_chars characters plus one ellipsis, so it is one longer
        // than the bound itself.
        const QString cut = QString(OutsideText::peer_max_chars, QLatin1Char('a')) + QChar(0x2026);
        // The subver is cut before its slashes are read; the leading one counts.
        QTest::newRow("10 MB subver")
            << QByteArray(R"({"addr":"203.0.113.7:1","subver":"/)") + huge + "/\"}"
            << "203.0.113.7" << cut.mid(1);
        // The port lies beyond the bound and disappears with the rest; no ":1" may remain in the
        // host.
        QTest::newRow("10 MB addr")
            << "{\"addr\":\"" + huge + ":1\",\"subver\":\"/Q:1/\"}" << cut << "Q:1";
        // Exactly peer_max_chars characters still fit, so nothing is cut and no ellipsis is added.
        QTest::newRow("at the bound")
            << "{\"addr\":\"" + QByteArray(OutsideText::peer_max_chars, 'b') + "\"}"
            << QString(OutsideText::peer_max_chars, QLatin1Char('b')) << "v?";
        // A character outside the BMP that straddles the bound goes whole.
        // The subver's leading slash counts toward the bound.
        QTest::newRow("surrogate pair at the bound")
            << QByteArray(R"({"addr":"1.2.3.4:1","subver":"/)") +
                   QByteArray(OutsideText::peer_max_chars - 2, 'c') + "\\ud83d\\udfe2/\"}"
            << "1.2.3.4"
            << QString(OutsideText::peer_max_chars - 2, QLatin1Char('c')) + QChar(0x2026);
        // The slash and the letters take up peer_max_chars - 1 places and the half pair takes the
        // last one. The "x" after it completes no pair, so unlike the emoji above it is kept, as
        // U+FFFD, and the ellipsis stands for the rest.
        QTest::newRow("lone surrogate at the bound")
            << QByteArray(R"({"addr":"1.2.3.4:1","subver":"/)") +
                   QByteArray(OutsideText::peer_max_chars - 2, 'c') + "\\ud83dxyz/\"}"
            << "1.2.3.4"
            << QString(OutsideText::peer_max_chars - 2, QLatin1Char('c')) + QChar(0xFFFD) +
                   QChar(0x2026);
    }
    void long_strings_are_bounded() {
        QFETCH(QByteArray, element);
        PeerList peers;
        QString error;
        QVERIFY2(RpcAnswers::parse_peer_info("[" + element + "]", now, &peers, &error),
                 qPrintable(error));
        // Length alone never drops a peer; the row is kept with its strings shortened.
        QCOMPARE(peers.size(), 1);
        QTEST(peers[0].ip, "ip");
        QTEST(peers[0].version, "version");
    }

    // The loopback peer sits in the middle on purpose of the order check: once it is dropped, the
    // third element has to move up to index 1.
    void order_is_kept_and_local_peers_not_counted() {
        const QByteArray json = R"([{"addr":"203.0.113.7:1","inbound":false},
            {"addr":"127.0.0.1:2"},{"addr":"198.51.100.9:3","inbound":true}])";
        PeerList peers;
        QString error;
        QVERIFY(RpcAnswers::parse_peer_info(json, now, &peers, &error));
        QCOMPARE(peers.size(), 2);
        QCOMPARE(peers[0].ip, QString("203.0.113.7"));
        QCOMPARE(peers[1].ip, QString("198.51.100.9"));
    }
};

// Runs without any application object, so what is tested here must not come to depend on an event
// loop or on QCoreApplication.
QTEST_APPLESS_MAIN(TestRpcAnswers)
#include "test_rpcanswers.moc"
