// The client's answers, any bytes as a getblockchaininfo or a getpeerinfo answer: never a
// crash; either an error or what the plain statement of the rules gives, and every kept peer
// a peer of the network: an address that is neither empty nor local, a direction, a version,
// an uptime of at least one minute, its texts clean and within the bound of a peer's string.
#include "check.h"
#include "reference.h"

#include "rpc/rpcanswers.h"
#include "text/outsidetext.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 now = 1800000000;

QByteArray describe(const PeerList& peers) {
    QByteArray out = QByteArray::number(peers.size()) + " peers";
    for (const PeerEntry& p : peers)
        out += "\n    " + fuzz::visible(p.ip) + " | " + p.direction.toUtf8() + " | " +
               fuzz::visible(p.version) + " | " + QByteArray::number(p.uptime);
    return out;
}

// Clean, and within the bound of a peer's string: its characters, each at most an escape,
// and "…".
bool is_shown_text(const QString& s) {
    return !s.isEmpty() && s.size() <= 6 * OutsideText::peer_max_chars + 1 &&
           OutsideText::clean(s) == s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<int>(size));

    RpcAnswers::ChainInfo info;
    QString error;
    const bool chain_ok = RpcAnswers::parse_blockchain_info(json, &info, &error);
    int blocks = 0;
    int headers = 0;
    const bool chain_expected = reference::blockchain_info(json, &blocks, &headers);
    if (chain_ok != chain_expected ||
        (chain_ok && (info.blocks != blocks || info.headers != headers)))
        fuzz::disagree(
            "getblockchaininfo",
            chain_ok ? QByteArray::number(info.blocks) + "/" + QByteArray::number(info.headers)
                     : "error: " + error.toUtf8(),
            chain_expected ? QByteArray::number(blocks) + "/" + QByteArray::number(headers)
                           : QByteArray("an error"));
    if (!chain_ok && error.isEmpty())
        fuzz::disagree("getblockchaininfo error", "no description", "a description");

    PeerList peers;
    error.clear();
    const bool peers_ok = RpcAnswers::parse_peer_info(json, now, &peers, &error);
    PeerList expected;
    const bool peers_expected = reference::peer_info(json, now, &expected);
    if (peers_ok != peers_expected || (peers_ok && peers != expected))
        fuzz::disagree("getpeerinfo", peers_ok ? describe(peers) : "error: " + error.toUtf8(),
                       peers_expected ? describe(expected) : QByteArray("an error"));
    if (!peers_ok && error.isEmpty())
        fuzz::disagree("getpeerinfo error", "no description", "a description");
    for (const PeerEntry& p : peers) {
        if (!is_shown_text(p.ip) || p.ip.trimmed() != p.ip ||
            p.ip.startsWith(QLatin1String("127.0.0.1")) ||
            p.ip.startsWith(QLatin1String("[::1]")) || p.ip == QLatin1String("::1"))
            fuzz::disagree("kept peer's address", describe(peers), "not blank, not local, trimmed");
        if (p.direction != QLatin1String("outbound") && p.direction != QLatin1String("inbound"))
            fuzz::disagree("kept peer's direction", describe(peers), "outbound or inbound");
        if (!is_shown_text(p.version))
            fuzz::disagree("kept peer's version", describe(peers), "clean, not empty");
        if (p.uptime < 1)
            fuzz::disagree("kept peer's uptime", describe(peers), "at least 1");
    }
    return 0;
}
