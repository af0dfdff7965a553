#pragma once

#include <functional>

class QAccessibleEvent;

// How assistive technology (UI Automation on Windows, AT-SPI on Linux) sees the dashboard's
// own widgets: each card as one element with a value (the peers table is Qt's own). Qt asks
// the factory installed here for their interfaces.
namespace Accessibility {

// Installs the factory once; each widget that has an interface of its own calls it first.
void install();

// Whether anyone hears changes: callers skip building events otherwise.
bool wanted();

// Hands a change to Qt for the platform's bridge. Qt passes events on only while a bridge
// is active, and none is on the offscreen platform the tests run on: there, an observer
// set here sees them instead.
void notify(QAccessibleEvent* event);
void set_observer(std::function<void(QAccessibleEvent*)> observer);

} // namespace Accessibility
