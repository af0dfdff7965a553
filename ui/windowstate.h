#pragma once

#include "base/nodetypes.h"

// What the window is showing of the node's life. Each state's look is one row of the table
// in windowstate.cpp: a new state, or a new element of the look, is an edit there.
enum class WindowState { Idle, Starting, Running, Stopping, Stopped };

// How the value cards show: as before the first start, the statuses as they come, or the
// last values kept but dimmed, no longer live.
enum class CardsLook { Idle, Live, Dimmed };
// What the sync card shows: the grey "—", "Starting…" with the node's step, the sync state
// with its progress, "Stopping…".
enum class SyncLook { Idle, Starting, Live, Stopping };

struct StateLook {
    WindowState state;
    const char* title; // the window's title
    const char* start_caption;
    bool start_enabled;
    // Stop while stopping has a rule of its own: it counts, then offers Force stop.
    bool stop_enabled;
    CardsLook cards;
    SyncLook sync;
    // Non-null: the peers table is emptied and shows this in its place. Null: the table
    // shows the peers as the node lists them, and "No active peers" for none.
    const char* table;
    // The tray icon's word for the node, in its tooltip: "Quarnel Node — running".
    const char* tray;
};

const StateLook& look_of(WindowState state);
// The window's state for the supervisor's status word.
WindowState window_state(NodeState node);
