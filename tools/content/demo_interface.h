// demo_interface.h: the interface collection: the colour-index image that names each interface colour's palette entry,
// and the palette of those colours.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "interface/interface.h"

namespace vesk {

inline constexpr tag DEMO_INTERFACE_COLLECTION_TAG = make_tag("85ci");
// Interface colour i is palette entry DEMO_INTERFACE_FIRST_COLOR + i, so that a reader taking i itself shows.
inline constexpr byte DEMO_INTERFACE_FIRST_COLOR = 64;

// The 57 interface colours: black, a white band, green friends, red enemies, yellow allies, grey inanimate objects,
// the overhead map's six, vitality shades from red to green and their darker empty parts, a white font.
std::vector<rgb_color> demo_interface_colors();
// Bitmap 0 is a 57 x 1 image of the colours' palette entries, bitmap 1 the background tile; sequence 3 holds a view
// per cursor kind and sequences 0, 1, 2 and 4 the markers.
content_collection demo_interface_collection();

// An interface definition ('inte') in its stored form, through the engine's record and code table.
std::vector<byte> stored_interface_definition(const interface_definition &definition);
// Names a collection and fonts 0..5 (NONE for none); the run-time fields are stored as the default record's.
content_tag make_interface_definition_tag(tag subgroup_tag, const char *name, tag collection_tag,
    const std::vector<tag> &font_tags);
// The interface every map loads.
inline constexpr tag DEMO_INTERFACE_DEFINITION_TAG = make_tag("stin");
// The console's error texts, one per error.
inline constexpr tag DEMO_CONSOLE_ERRORS_TAG = make_tag("ince");
// The prompts of the selection's modes and the texts of its group popup.
inline constexpr tag DEMO_SELECTION_MODES_TAG = make_tag("insm");
inline constexpr tag DEMO_SELECTION_POPUPS_TAG = make_tag("insp");
// "stin" naming '85ci' and 'ifn0'..'ifn5', '85ci' itself and the console's 'ince'; the fonts are demo_font_tags().
std::vector<content_tag> demo_interface_tags();
// What any folder needs of the interface to start a map: demo_interface_tags() and the fonts they name.
std::vector<content_tag> map_start_interface_tags();

} // namespace vesk
