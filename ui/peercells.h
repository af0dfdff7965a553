#pragma once

#include "base/nodetypes.h"

#include <QString>

// The four columns of the peers table and what each cell holds: as a row shows it, and as
// assistive technology reads it.
namespace PeerCells {

enum Column { Direction, Address, Version, Uptime };
constexpr int column_count = 4;

// The column's name for assistive technology; the header on screen abbreviates some.
QString title(int column);

// What a row shows of a peer's own string: bounded first, so nothing after it sees more,
// then cleaned, so that no character in it can garble the row or fake its layout.
QString shown(const QString& text);

// The cell in words: "outbound" or "inbound" for the direction's emoji, "61 minutes" for
// "61m", the address and version as shown.
QString spoken(const PeerEntry& peer, int column);

} // namespace PeerCells
