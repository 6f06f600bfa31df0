// network_dialogs_writer.h: the dialogs that open a network game: the protocol choice 'nesp' and the create-or-join
// dialogs 'Inet' and 'necg', laid out for a 640 x 480 screen, their texts ('nesp', 'inni') and art ('nepi' coats of
// arms, 'inmg' radio art, 'intc' background).
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

// Coats of arms in 'nepi': a full grid of nine by seven.
inline constexpr int16_t DEMO_COAT_OF_ARMS_COUNT = 63;

content_dialog protocol_dialog_definition();
content_dialog internet_dialog_definition();
content_dialog select_game_dialog_definition();
std::vector<content_tag> network_dialog_tags();

} // namespace vesk
