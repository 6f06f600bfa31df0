// main_menu_writer.h: the front door's content: the main menu's layout and art ("imm6"), the networking warning
// ("nelf"), the image dialog ("imdc") with the title picture ("prsc"), and the film manager ("serd" over "invs").
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

inline constexpr int16_t MAIN_MENU_WIDTH = 640, MAIN_MENU_HEIGHT = 480;
// The empty middle of the live menu's frame, through which the game shows.
inline constexpr int16_t MAIN_MENU_FRAME_WIDTH = 48;

content_dialog main_menu_dialog_definition();
content_dialog networking_warning_dialog_definition();
content_dialog image_dialog_definition();
content_dialog replay_manager_dialog_definition();
// Buttons 0 to 7 (two frames each), the live menu's frame with an empty middle (8) and the static menu's whole
// picture (9).
content_collection main_menu_collection();
content_collection prologue_screens_collection();

std::vector<content_tag> main_menu_tags();

} // namespace vesk
