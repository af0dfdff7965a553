#include "ui/card.h"

#include "ui/theme.h"

void Card::set_compact(bool compact) {
    // The look's rule is for the card's own class.
    Theme::apply_card_look(this, metaObject()->className(), compact);
}
