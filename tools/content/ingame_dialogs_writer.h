// ingame_dialogs_writer.h: the dialogs of a running game: the quit dialog 'qudi' and its art 'ingp', the hints
// dialog 'gati' with its background 'ingh' and tips 'ingt', and the gore filter locks 'nobp' ('innc') and 'nobu'
// ('innb'), and the unit trading dialog 'untr' with its strings and art 'inut'.
#pragma once

#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog quit_dialog_definition();
// Sequence 0 the bevelled background, 1 and 2 the solo and network headers, 3 to 6 the buttons' art.
content_collection quit_dialog_collection();

content_dialog game_hints_dialog_definition();
// Strings 0 and 1 name the tabs; the general tips follow.
std::vector<std::string> game_tip_strings();

content_dialog lock_no_blood_dialog_definition();
content_dialog unlock_no_blood_dialog_definition();

// Four rows a column, two columns; the points left under them beside OK, Cancel and Revert.
content_dialog unit_trading_dialog_definition();
// String 0: the points-left format, taking one integer.
std::vector<std::string> unit_trading_strings();

// The demo map's own tips, the hints list its header names.
inline constexpr tag DEMO_MAP_HINTS_TAG = make_tag("85ht");
std::vector<std::string> demo_map_hint_strings();

// Every tag above but the demo map's hints, which go with the map, and the unit trading dialog's: 'untr' and 'inut' (a string list and a collection).
std::vector<content_tag> ingame_dialog_tags();

} // namespace vesk
