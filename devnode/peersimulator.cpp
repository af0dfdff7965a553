/*
 * Keeps a list of made-up peers and reports it in the form of a getpeerinfo result. start() fills
 * the list with five peers, and in live mode a single-shot timer then calls churn(), which adds or
 * drops one peer and sets the timer again. add() and drop() are where the list changes, and they
 * also write the log lines that go with the change. peer_info() works out the traffic and ping
 * figures from the clock and the peer's id at the time of the call, so nothing has to update them
 * in between.
 */
#include "peersimulator.h"

#include "chainsimulator.h"
#include "consolelog.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {
// Below the minimum churn() must add, and at the maximum it must not add while there is a peer it
// may drop. In between a coin toss decides.
const int min_peers = 4;
const int max_peers = 10;

// Both ends are included: bounded() leaves out its upper end, hence the + 1, so (0, 2) gives 0, 1
// or 2.
int random_between(int low, int high) {
    return static_cast<int>(QRandomGenerator::global()->bounded(low, high + 1));
}
} // namespace

PeerSimulator::PeerSimulator(ConsoleLog& log, const ChainSimulator& chain, QObject* parent)
    : QObject(parent), log_(log), chain_(chain) {
    // Single shot, because churn() picks a new random wait for each round.
    churn_timer_.setSingleShot(true);
    connect(&churn_timer_, &QTimer::timeout, this, &PeerSimulator::churn);
}

void PeerSimulator::start(Mode mode) {
    // Set before the first add(), which looks at it to decide whether to log.
    silent_ = mode == Mode::Silent;
    add(random_addr(false), false, false);
    // The last group is written in hexadecimal, from ::10 to ::fff. This peer and the loopback one
    // below are permanent, so the list keeps an IPv6 and a local entry however long the churn
    // runs.
    add(QStringLiteral("[2001:db8::%1]:7447").arg(random_between(0x10, 0xfff), 0, 16), false, true);
    add(QStringLiteral("127.0.0.1:%1").arg(random_between(40000, 60000)), true, true);
    add(random_addr(true), true, false);
    add(random_addr(false), false, false);
    if (!silent_)
        churn_timer_.start(random_between(2000, 6000));
}

void PeerSimulator::stop() {
    // Only the changes end here; the peers stay listed and peer_info() goes on answering.
    churn_timer_.stop();
}

QJsonArray PeerSimulator::peer_info() const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray peers;
    for (const SimulatedPeer& peer : peers_) {
        // The address text is the only record of the network: a leading bracket means IPv6, "127."
        // means local, and anything else counts as IPv4.
        const bool v6 = peer.addr.startsWith(QLatin1Char('['));
        const bool local = peer.addr.startsWith(QLatin1String("127."));
        QJsonObject o;
        o.insert(QStringLiteral("id"), peer.id);
        o.insert(QStringLiteral("addr"), peer.addr);
        o.insert(QStringLiteral("addrbind"),
                 v6 ? QStringLiteral("[2001:db8::1]:7447") : QStringLiteral("192.0.2.1:7447"));
        o.insert(QStringLiteral("network"),
                 local ? QStringLiteral("not_publicly_routable")
                       : (v6 ? QStringLiteral("ipv6") : QStringLiteral("ipv4")));
        o.insert(QStringLiteral("services"), QStringLiteral("0000000000000409"));
        // The ids spread the times: peer 7 last sent 1 second ago (7 % 3) and last received 2
        // seconds ago (7 % 5).
        o.insert(QStringLiteral("lastsend"), now - (peer.id % 3));
        o.insert(QStringLiteral("lastrecv"), now - (peer.id % 5));
        // Totals grow steadily with the connection's age. After 100 seconds a peer shows 100 * 211
        // + 1850 = 22950 bytes sent and 152010 received.
        o.insert(QStringLiteral("bytessent"), (now - peer.conntime) * 211 + 1850);
        o.insert(QStringLiteral("bytesrecv"), (now - peer.conntime) * 1493 + 2710);
        o.insert(QStringLiteral("conntime"), peer.conntime);
        o.insert(QStringLiteral("timeoffset"), 0);
        // Between 0.02 and 0.098, fixed for each peer; id 9 gives 0.02 + 2 * 0.013 = 0.046.
        o.insert(QStringLiteral("pingtime"), 0.02 + peer.id % 7 * 0.013);
        o.insert(QStringLiteral("version"), 71205);
        o.insert(QStringLiteral("subver"), peer.subver);
        o.insert(QStringLiteral("inbound"), peer.inbound);
        o.insert(QStringLiteral("startingheight"), peer.starting_height);
        // Both synced heights follow the chain as it is now and are the same for all peers, while
        // startingheight keeps the value from the time of connection.
        o.insert(QStringLiteral("synced_headers"), chain_.headers());
        o.insert(QStringLiteral("synced_blocks"), chain_.blocks());
        o.insert(QStringLiteral("connection_type"),
                 peer.inbound ? QStringLiteral("inbound") : QStringLiteral("outbound-full-relay"));
        peers.append(o);
    }
    return peers;
}

void PeerSimulator::churn() {
    int changeable = 0;
    for (const SimulatedPeer& peer : peers_)
        changeable += peer.permanent ? 0 : 1;
    const bool grow = peers_.size() < min_peers ||
                      (peers_.size() < max_peers && QRandomGenerator::global()->bounded(2));
    // The second test matters when all peers are permanent: there would be nothing to pick from,
    // and the range below would be empty.
    if (grow || changeable == 0) {
        const bool inbound = QRandomGenerator::global()->bounded(3) == 0;
        add(random_addr(inbound), inbound, false);
    } else {
        int pick = random_between(0, changeable - 1);
        for (int i = 0; i < peers_.size(); ++i) {
            // The countdown passes over permanent peers, since && skips pick-- for them. With
            // permanent peers at 1 and 2 and a pick of 1, index 0 lowers it to 0 and index 3 is
            // dropped.
            if (!peers_.at(i).permanent && pick-- == 0) {
                drop(i);
                break;
            }
        }
    }
    // The timer fires once per start, so without this line the churn would end after one change.
    churn_timer_.start(random_between(3000, 9000));
}

void PeerSimulator::add(const QString& addr, bool inbound, bool permanent) {
    SimulatedPeer peer;
    // Ids only count up and are not reused after a drop, so a log line's peer number stays
    // unambiguous.
    peer.id = next_id_++;
    peer.addr = addr;
    peer.inbound = inbound;
    peer.subver = random_subver();
    peer.conntime = QDateTime::currentSecsSinceEpoch();
    // Up to two blocks behind the chain's headers at this moment.
    peer.starting_height = chain_.headers() - random_between(0, 2);
    peer.permanent = permanent;
    peers_.append(peer);
    if (!silent_)
        log_connect(peer);
}

void PeerSimulator::log_connect(const SimulatedPeer& peer) {
    const QString id = QString::number(peer.id);
    // The side that connects sends its version first, so an inbound peer's version is received
    // before ours goes out, and an outbound one's after.
    if (peer.inbound) {
        log_.debug(QStringLiteral("net"),
                   QStringLiteral("net: connection from %1 accepted, peer=%2").arg(peer.addr, id));
        log_.debug(QStringLiteral("net"),
                   QStringLiteral("received: version (102 bytes) peer=%1").arg(id));
        log_.debug(QStringLiteral("net"),
                   QStringLiteral("sending version (102 bytes) peer=%1").arg(id));
    } else {
        log_.debug(QStringLiteral("net"), QStringLiteral("trying connection %1 lastseen=%2hrs")
                                              .arg(peer.addr)
                                              .arg(random_between(0, 90) / 10.0, 0, 'f', 1));
        log_.debug(QStringLiteral("net"), QStringLiteral("Added connection peer=%1").arg(id));
        log_.debug(QStringLiteral("net"),
                   QStringLiteral("sending version (102 bytes) peer=%1").arg(id));
        log_.debug(QStringLiteral("net"),
                   QStringLiteral("received: version (102 bytes) peer=%1").arg(id));
    }
    log_.debug(QStringLiteral("net"),
               QStringLiteral("receive version message: %1: version 71205, blocks=%2, "
                              "us=192.0.2.1:7447, txrelay=1, peer=%3")
                   .arg(peer.subver)
                   .arg(peer.starting_height)
                   .arg(id));
    if (!peer.inbound) {
        log_.line(QStringLiteral("New outbound peer connected: version: 71205, blocks=%1, "
                                 "peer=%2 (outbound-full-relay)")
                      .arg(peer.starting_height)
                      .arg(id));
    }
}

void PeerSimulator::drop(int index) {
    // Copied before the removal, because the log lines still need the id once the entry is gone.
    const QString id = QString::number(peers_.at(index).id);
    peers_.remove(index);
    log_.debug(QStringLiteral("net"), QStringLiteral("socket closed for peer=%1").arg(id));
    log_.debug(QStringLiteral("net"), QStringLiteral("disconnecting peer=%1").arg(id));
    log_.debug(QStringLiteral("net"), QStringLiteral("Cleared nodestate for peer=%1").arg(id));
}

QString PeerSimulator::random_addr(bool inbound) const {
    const char* net = QRandomGenerator::global()->bounded(2) ? "203.0.113" : "198.51.100";
    // An inbound peer gets a port from the dynamic range, as a connecting client would have; an
    // outbound one is reached on the listening port.
    const int port = inbound ? random_between(49152, 65535) : 7447;
    return QStringLiteral("%1.%2:%3").arg(QLatin1String(net)).arg(random_between(2, 254)).arg(port);
}

QString PeerSimulator::random_subver() const {
    // The repeated entry doubles its weight to two draws in five. The bound in the draw below has
    // to match the number of entries.
    static const char* const versions[] = {"/Quarnel:1.4.2/", "/Quarnel:1.4.2/", "/Quarnel:1.4.1/",
                                           "/Quarnel:1.3.0/", "/Quarnel:1.4.0(pruned)/"};
    return QString::fromLatin1(versions[QRandomGenerator::global()->bounded(5)]);
}
