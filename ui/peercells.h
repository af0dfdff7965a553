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

// The cell in words: "outbound" or "inbound" for the direction's emoji, "61 minutes" for
// "61m", the address and version as the poller cleaned them.
QString spoken(const PeerEntry& peer, int column);

} // namespace PeerCells
