// unit_trading.h: the dialog in which a team's captain trades starting units before a network game.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct rectangle2d;

void open_unit_trading_dialog();
void position_unit_trading_dialog();
void close_unit_trading_dialog();
void dispose_unit_trading_dialog();
// The dialog's screen bounds while it is shown.
boolean unit_trading_dialog_visible(rectangle2d *bounds);

} // namespace vesk
