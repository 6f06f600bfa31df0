// font_fuzz.cpp: a 'font' tag from anywhere, loaded as a map start loads it (read, byte-swapped, its glyph block
// checked and indexed), then measured and laid out through the text calls that walk its glyphs.

#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"
#include "graphics/bitmap_text.h"

using namespace vesk;

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    preinitialize_definitions();
    initialize_string_definitions();
    initialize_font_definitions();
    return true;
}

// Every printable code, the check mark and cursor codes, a double-byte pair and the style mark-up.
static const char *const TEXTS[] = {
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    "\xc3\xff\x82\xa0\x80\x7f\x01",
    "|bbold|p plain |iitalic|p\rsecond line",
};

// The input is the tag's data, stored at the kind's version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the fonts");
    if (!ready) return 0;
    int32_t tag_index = fuzz::new_tag_holding(FONT_DEFINITION_GROUP_TAG, "fuzz font", FONT_DEFINITION_VERSION_NUMBER,
        data, size);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    initialize_string_definitions_for_new_map();
    initialize_font_definitions_for_new_map();
    int16_t font = font_tag_to_font_index(subgroup);
    if (font != NONE) {
        for (const char *text : TEXTS) {
            string_width(font, NONE, text);
            int16_t lines = 0;
            string_width_multiline(font, NONE, text, &lines);
        }
    }
    dispose_font_definitions_from_old_map();
    dispose_string_definitions_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
