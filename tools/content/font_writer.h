// font_writer.h: font tags ('font') with a face drawn in code, and the text conventions list ('in#1').
#pragma once

#include <array>
#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// One glyph as the writer takes it: coverage bytes row by row, 0 full ink and 255 none.
struct content_glyph {
    uint16_t character;
    int16_t character_width;
    int16_t bitmap_width;
    int16_t bitmap_height;
    int16_t bitmap_origin_x;
    int16_t bitmap_origin_y;
    std::vector<byte> coverage;
};

struct content_font {
    int16_t ascending_height;
    int16_t descending_height;
    int16_t leading_height;
    std::array<tag, 4> style_font_tags; // italic, bold, condensed, underlined; NONE for none
    std::vector<content_glyph> glyphs;
};

// The tag data: the 64-byte record, then the character block, all big-endian through the engine's code tables.
std::vector<byte> stored_font(const content_font &font);
content_tag make_font_tag(tag subgroup_tag, const char *name, const content_font &font);

enum content_font_style : int16_t {
    _content_face_plain,
    _content_face_bold,   // thickened one pixel to the right
    _content_face_italic, // sheared right towards the top
};
// The writer's face at a whole-pixel scale: glyphs 32..126, the check mark 0xC3, the cursor 255 and one double-byte
// glyph (lead byte 130, trail 160); inked edges take intermediate coverage. A plain glyph advances 4 * scale.
content_font content_face(int16_t scale, content_font_style style);

// A plain face with its bold and italic style fonts, each its own tag: base, bold, italic.
std::vector<content_tag> make_face_font_tags(tag base, tag bold, tag italic, const char *name, int16_t scale);

// The seven strings of 'in#1' in order: language, truncation, illegal truncation characters, can end words,
// cannot end words, cannot begin words, country code.
content_tag make_text_conventions_tag(const std::vector<std::string> &strings);
// The demo's conventions: roman, "...", blanks and punctuation as word ends, country 1.
content_tag demo_text_conventions_tag();

// The demo's six interface fonts with their style fonts; get_interface_font_index maps font n to demo_font_tag(n).
tag demo_font_tag(int16_t font);
std::vector<content_tag> demo_font_tags();

} // namespace vesk
