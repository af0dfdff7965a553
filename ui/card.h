#pragma once

#include <QFrame>

// What every card of the network status panel shares, so that the window treats its cards
// alike: the card's look, packed tighter for a low window, and its look while nothing runs.
class Card : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

    // Less padding, for a window too low for the full layout. There the cards stand side by
    // side, and a card gives its labels no least width of their own: what they show sets it,
    // so that no card is narrower than its text.
    virtual void set_compact(bool compact);
    // Nothing runs: the look before the first start.
    virtual void set_idle() = 0;
};
