// font_writer.cpp: font tags ('font') with a face drawn in code, and the text conventions list ('in#1').

#include "content/font_writer.h"

#include <cstring>

#include "content/string_list_writer.h"
#include "foundation/byte_swapping.h"
#include "graphics/bitmap_text.h"

namespace vesk {

// Turns glyphs into stored font tags and draws the demo's own face for them. The face starts as 3
// by 5 bit patterns, which are scaled, thickened or sheared into coverage bitmaps and gathered
// into a content_font. That is then serialized as one record followed by a block holding each
// glyph's header and coverage. A plain face names its bold and italic faces by tag, so the three
// must be built with matching tags. The text conventions list is made here too, and shares its
// double-byte character with the face.
std::vector<byte> stored_font(const content_font &font)
{
    std::vector<byte> block;
    for (const content_glyph &glyph : font.glyphs) {
        font_character header = {glyph.character, glyph.character_width, glyph.bitmap_width, glyph.bitmap_height,
            glyph.bitmap_origin_x, glyph.bitmap_origin_y, int16_t(NONE), 0};
        // The header is swapped in place before its bytes are copied out. Coverage is single bytes
        // and needs no swapping.
        byte_swap_data("font character", &header, int32_t(sizeof(header)), 1, font_character_byte_swapping_data);
        const byte *bytes = reinterpret_cast<const byte *>(&header);
        block.insert(block.end(), bytes, bytes + sizeof(header));
        block.insert(block.end(), glyph.coverage.begin(), glyph.coverage.end());
        // Pads odd coverage so that the next header starts at an even offset: a plain glyph at
        // scale 1 is 5 by 5, so its 25 bytes become 26.
        if (glyph.coverage.size() & 1) block.push_back(0);
    }
    font_definition record = {};
    record.ascending_height = font.ascending_height;
    record.descending_height = font.descending_height;
    record.leading_height = font.leading_height;
    // The counts and sizes must be filled in before the record is swapped below. The characters
    // size covers headers, coverage and pad bytes, not coverage alone.
    record.number_of_characters = int32_t(font.glyphs.size());
    record.characters_offset = int32_t(sizeof(font_definition));
    record.characters_size = int32_t(block.size());
    for (int i = 0; i < NUMBER_OF_FONT_STYLES; ++i) {
        record.style_font_tags[i] = font.style_font_tags[size_t(i)];
        record.style_font_indexes[i] = int16_t(NONE);
    }
    byte_swap_data("font", &record, int32_t(sizeof(record)), 1, font_definition_byte_swapping_data);
    std::vector<byte> data(sizeof(record) + block.size());
    memcpy(data.data(), &record, sizeof(record));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. A font without glyphs is therefore just the record.
    if (!block.empty()) memcpy(data.data() + sizeof(record), block.data(), block.size());
    return data;
}

content_tag make_font_tag(tag subgroup_tag, const char *name, const content_font &font)
{
    return make_content_tag(FONT_DEFINITION_GROUP_TAG, subgroup_tag, name, stored_font(font));
}

namespace {

// Three columns by five rows, top row first, the high bit the left column.
struct face_glyph {
    char character;
    // Bit value 4 is the left column, 2 the middle and 1 the right. In '4', the rows 5, 5, 7, 1, 1
    // give two posts, a full bar, then the right post alone.
    uint8_t rows[5];
};
// Holds '!' to '~' in character order. The space is not here: content_face adds it from blank
// rows.
constexpr face_glyph face_glyphs[] = {
    {'!', {2, 2, 2, 0, 2}},
    {'"', {5, 5, 0, 0, 0}},
    {'#', {5, 7, 5, 7, 5}},
    {'$', {3, 6, 2, 3, 6}},
    {'%', {5, 1, 2, 4, 5}},
    {'&', {2, 5, 2, 5, 3}},
    {'\'', {2, 2, 0, 0, 0}},
    {'(', {1, 2, 2, 2, 1}},
    {')', {4, 2, 2, 2, 4}},
    {'*', {0, 5, 2, 5, 0}},
    {'+', {0, 2, 7, 2, 0}},
    {',', {0, 0, 0, 2, 4}},
    {'-', {0, 0, 7, 0, 0}},
    {'.', {0, 0, 0, 0, 2}},
    {'/', {1, 1, 2, 4, 4}},
    {'0', {7, 5, 5, 5, 7}},
    {'1', {2, 6, 2, 2, 7}},
    {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}},
    {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}},
    {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 7}},
    {':', {0, 2, 0, 2, 0}},
    {';', {0, 2, 0, 2, 4}},
    {'<', {1, 2, 4, 2, 1}},
    {'=', {0, 7, 0, 7, 0}},
    {'>', {4, 2, 1, 2, 4}},
    {'?', {7, 1, 3, 0, 2}},
    {'@', {7, 5, 7, 4, 7}},
    {'A', {2, 5, 7, 5, 5}},
    {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}},
    {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}},
    {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}},
    {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}},
    {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}},
    {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}},
    {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}},
    {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}},
    {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}},
    {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}},
    {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}},
    {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}},
    {'Z', {7, 1, 2, 4, 7}},
    {'[', {3, 2, 2, 2, 3}},
    {'\\', {4, 4, 2, 1, 1}},
    {']', {6, 2, 2, 2, 6}},
    {'^', {2, 5, 0, 0, 0}},
    {'_', {0, 0, 0, 0, 7}},
    {'`', {4, 2, 0, 0, 0}},
    {'a', {0, 3, 5, 5, 3}},
    {'b', {4, 6, 5, 5, 6}},
    {'c', {0, 3, 4, 4, 3}},
    {'d', {1, 3, 5, 5, 3}},
    {'e', {0, 2, 7, 4, 3}},
    {'f', {1, 2, 7, 2, 2}},
    {'g', {3, 5, 3, 1, 6}},
    {'h', {4, 6, 5, 5, 5}},
    {'i', {2, 0, 2, 2, 2}},
    {'j', {1, 0, 1, 5, 2}},
    {'k', {4, 5, 6, 5, 5}},
    {'l', {6, 2, 2, 2, 7}},
    {'m', {0, 7, 7, 5, 5}},
    {'n', {0, 6, 5, 5, 5}},
    {'o', {0, 2, 5, 5, 2}},
    {'p', {0, 6, 5, 6, 4}},
    {'q', {0, 3, 5, 3, 1}},
    {'r', {0, 3, 4, 4, 4}},
    {'s', {0, 3, 6, 1, 6}},
    {'t', {2, 7, 2, 2, 1}},
    {'u', {0, 5, 5, 5, 3}},
    {'v', {0, 5, 5, 5, 2}},
    {'w', {0, 5, 5, 7, 7}},
    {'x', {0, 5, 2, 2, 5}},
    {'y', {0, 5, 3, 1, 6}},
    {'z', {0, 7, 1, 2, 7}},
    {'{', {3, 2, 6, 2, 3}},
    {'|', {2, 2, 2, 2, 2}},
    {'}', {6, 2, 3, 2, 6}},
    {'~', {0, 3, 6, 0, 0}},
};
constexpr uint8_t check_mark_rows[5] = {0, 1, 1, 6, 2};
// The mission objectives' bullet, 0xA5.
constexpr uint16_t BULLET_CHARACTER_CODE = 0xA5;
constexpr uint8_t bullet_rows[5] = {0, 2, 7, 2, 0};
constexpr uint8_t cursor_rows[5] = {2, 2, 2, 2, 2};
constexpr uint8_t double_byte_rows[5] = {7, 5, 5, 5, 7};

constexpr byte full_ink = 0;
constexpr byte edge_ink = 170; // beside an inked pixel: a partial coverage, so blends are drawn too
constexpr byte no_ink = 255;

// Bit rows scaled up, thickened or sheared, with one column of edge coverage on each side.
content_glyph face_glyph_from_rows(uint16_t code, const uint8_t (&rows)[5], int16_t scale, content_font_style style)
{
    // Bold adds one pixel whatever the scale, so a bold glyph is 4 pixels of ink at scale 1 and 7
    // at scale 2.
    int16_t ink_width = int16_t(3 * scale + (style == _content_face_bold ? 1 : 0));
    int16_t height = int16_t(5 * scale);
    int16_t shear = style == _content_face_italic ? int16_t(height / 3) : int16_t(0);
    // The two extra columns are the edge margins. At scale 2 an italic glyph is 6 of ink, 3 of
    // shear and 2 of margin: 11 wide.
    int16_t width = int16_t(ink_width + shear + 2);
    // Ink is collected in a map of its own so that the edge pass below tests real ink only, not
    // edges it has already written.
    std::vector<bool> ink(size_t(width) * size_t(height), false);
    for (int16_t y = 0; y < height; ++y) {
        uint8_t bits = rows[y / scale];
        // Integer division leans the glyph in steps. At scale 2 the height is 10 and the shear 3,
        // so rows 0 to 2 move by 2, rows 3 to 5 by 1 and rows 6 to 9 stay. The shift stays below
        // the shear, which keeps ink inside the bitmap.
        int16_t shift = shear ? int16_t((height - 1 - y) * shear / height) : int16_t(0);
        for (int16_t column = 0; column < 3; ++column) {
            if (!(bits >> (2 - column) & 1)) continue;
            int16_t thick = style == _content_face_bold ? 1 : 0;
            // Each inked column widens to scale pixels, and bold runs one further. Where the next
            // column is inked too, the extra pixel merely overlaps it.
            for (int16_t x = int16_t(column * scale); x < (column + 1) * scale + thick; ++x) {
                ink[size_t(y) * size_t(width) + size_t(1 + shift + x)] = true;
            }
        }
    }
    // The advance is three columns plus one blank one, and takes in neither shear nor margins. A
    // plain glyph at scale 1 thus has a 5 wide bitmap but advances 4. The x origin of 1 matches
    // the left margin.
    content_glyph glyph = {code, int16_t(4 * scale + (style == _content_face_bold ? 1 : 0)), width, height, 1, height,
        {}};
    glyph.coverage.assign(size_t(width) * size_t(height), no_ink);
    for (int16_t y = 0; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            size_t at = size_t(y) * size_t(width) + size_t(x);
            if (ink[at]) {
                glyph.coverage[at] = full_ink;
            } else if ((x > 0 && ink[at - 1]) || (x + 1 < width && ink[at + 1])) {
                glyph.coverage[at] = edge_ink;
            }
        }
    }
    return glyph;
}

} // namespace

content_font content_face(int16_t scale, content_font_style style)
{
    // Ascent, descent and leading are 6, 2 and 1 at scale 1, and 11, 3 and 1 at scale 2. Style
    // tags start as NONE; make_face_font_tags sets them on the plain face only.
    content_font font = {int16_t(5 * scale + 1), int16_t(scale + 1), 1, {tag(NONE), tag(NONE), tag(NONE), tag(NONE)},
        {}};
    const uint8_t blank[5] = {0, 0, 0, 0, 0};
    content_glyph space = face_glyph_from_rows(' ', blank, scale, style);
    font.glyphs.push_back(space);
    for (const face_glyph &entry : face_glyphs) {
        font.glyphs.push_back(face_glyph_from_rows(uint8_t(entry.character), entry.rows, scale, style));
    }
    font.glyphs.push_back(face_glyph_from_rows(BULLET_CHARACTER_CODE, bullet_rows, scale, style));
    font.glyphs.push_back(face_glyph_from_rows(FONT_CHECK_MARK_CHARACTER_CODE, check_mark_rows, scale, style));
    font.glyphs.push_back(face_glyph_from_rows(FONT_CURSOR_CHARACTER_CODE, cursor_rows, scale, style));
    // The lead byte goes in the high half: 130 and 160 make 0x82A0, the same two bytes as the
    // cannot-end-words string in demo_text_conventions_tag.
    font.glyphs.push_back(face_glyph_from_rows(130 << 8 | 160, double_byte_rows, scale, style));
    return font;
}

std::vector<content_tag> make_face_font_tags(tag base, tag bold, tag italic, const char *name, int16_t scale)
{
    content_font plain = content_face(scale, _content_face_plain);
    // These must be the tags the two style fonts are stored under below, or the plain face would
    // name fonts that this call does not make.
    plain.style_font_tags[_font_style_italic] = italic;
    plain.style_font_tags[_font_style_bold] = bold;
    std::string bold_name = std::string(name) + " bold";
    std::string italic_name = std::string(name) + " italic";
    return {make_font_tag(base, name, plain),
        make_font_tag(bold, bold_name.c_str(), content_face(scale, _content_face_bold)),
        make_font_tag(italic, italic_name.c_str(), content_face(scale, _content_face_italic))};
}

content_tag make_text_conventions_tag(const std::vector<std::string> &strings)
{
    return make_string_list_tag(BITMAP_TEXT_STRING_LIST_TAG, "text conventions", strings);
}

content_tag demo_text_conventions_tag()
{
    // The cannot-end-words string holds double-byte characters only; a roman installation never meets them.
    return make_text_conventions_tag({"0", "...", " ,;:", " -,.;:!?", "\x82\xa0", ",.;:!?)", "1"});
}

tag demo_font_tag(int16_t font)
{
    // Adding the number steps the last character, so font 4 becomes 'ifn4'.
    return make_tag("ifn0") + tag(font);
}

std::vector<content_tag> demo_font_tags()
{
    // Fonts 0..3 are the small face, 4 and 5 the large one.
    std::vector<content_tag> tags;
    for (int16_t font = 0; font < 6; ++font) {
        char name[32];
        slprintf(name, sizeof(name), "interface font %d", font);
        // The limit follows the split above: font 3 is drawn at scale 1, font 4 at scale 2.
        int16_t scale = font < 4 ? 1 : 2;
        // The style tags take the same number as their base, so each font has its own bold and
        // italic and the list comes to 18 tags.
        std::vector<content_tag> face = make_face_font_tags(demo_font_tag(font), make_tag("ifb0") + tag(font),
            make_tag("ifi0") + tag(font), name, scale);
        tags.insert(tags.end(), face.begin(), face.end());
    }
    return tags;
}

} // namespace vesk
