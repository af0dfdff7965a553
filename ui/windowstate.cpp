#include "ui/windowstate.h"

namespace {

// Texts here are the window's own, shown and read exactly as written.
const StateLook kLooks[] = {
    {WindowState::Idle, "Quarnel Node", "+ Start Node", true, false, CardsLook::Idle,
     SyncLook::Idle, nullptr, "stopped"},
    {WindowState::Starting, "Quarnel Node — starting", "◐ Starting…", false, true, CardsLook::Live,
     SyncLook::Starting, nullptr, "starting"},
    {WindowState::Running, "Quarnel Node", "+ Start Node", false, true, CardsLook::Live,
     SyncLook::Live, nullptr, "running"},
    {WindowState::Stopping, "Quarnel Node — stopping", "+ Start Node", false, false,
     CardsLook::Dimmed, SyncLook::Stopping, "Node stopping", "stopping"},
    {WindowState::Stopped, "Quarnel Node", "+ Start Node", true, false, CardsLook::Idle,
     SyncLook::Idle, "No active peers", "stopped"},
};

} // namespace

const StateLook& look_of(WindowState state) {
    for (const StateLook& look : kLooks)
        if (look.state == state)
            return look;
    return kLooks[0];
}

WindowState window_state(NodeState node) {
    switch (node) {
    case NodeState::Starting:
        return WindowState::Starting;
    case NodeState::Running:
        return WindowState::Running;
    case NodeState::Stopping:
        return WindowState::Stopping;
    case NodeState::Stopped:
        break;
    }
    return WindowState::Stopped;
}
