// unit_trading.cpp: unit trading before a network game.

#include "interface/unit_trading.h"

namespace vesk {

// Least version: the unit trading dialog is not built yet, so it is never shown and there is nothing to set up,
// place or free.
void open_unit_trading_dialog()
{
}

void position_unit_trading_dialog()
{
}

void close_unit_trading_dialog()
{
}

void dispose_unit_trading_dialog()
{
}

boolean unit_trading_dialog_visible(rectangle2d *)
{
    return false;
}

} // namespace vesk
