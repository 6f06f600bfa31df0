// bitmap_text.h: bitmap fonts, the installed language's text conventions, styled text layout and text drawing.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

struct definition_globals;

// ---------- fonts

inline constexpr tag FONT_DEFINITION_GROUP_TAG = make_tag("font");
inline constexpr int32_t FONT_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_FONT_DEFINITIONS_PER_MAP = 16;
inline constexpr tag BITMAP_TEXT_STRING_LIST_TAG = make_tag("in#1");

enum : int16_t {
    _font_style_italic,
    _font_style_bold,
    _font_style_condensed,
    _font_style_underlined,
    NUMBER_OF_FONT_STYLES
};

enum : int16_t {
    _language_roman,
    _language_japanese,
    _language_simple_chinese,
    _language_traditional_chinese,
    _language_korean_wansung,
    _language_korean_johab,
    NUMBER_OF_LANGUAGES
};

// The strings of 'in#1', by index.
enum : int16_t {
    _string_index_language,
    _string_index_truncation_string,
    _string_index_illegal_truncation_characters,
    _string_index_can_end_words,
    _string_index_cannot_end_words,
    _string_index_cannot_begin_words,
    _string_index_country_code,
    NUMBER_OF_BITMAP_TEXT_STRINGS
};

inline constexpr int ESCAPE_CHARACTER_CODE = '|';
inline constexpr int FONT_CURSOR_CHARACTER_CODE = 255;
inline constexpr int FONT_CHECK_MARK_CHARACTER_CODE = 0xC3;
inline constexpr int16_t NUMBER_OF_LEAD_BYTE_CHARACTER_TABLES = 256;
inline constexpr int16_t NUMBER_OF_TRAILING_CHARACTERS_PER_TABLE = 256;
inline constexpr int16_t MAXIMUM_FONT_CHARACTER_DIMENSION = 1024; // exclusive

// The tag's first 64 bytes, big-endian; the last 16 are run-time room. Changing it changes every 'font' tag,
// font_definition_byte_swapping_data and the font writer.
struct font_definition {
    uint32_t flags;
    int16_t ascending_height;
    int16_t descending_height;
    int16_t leading_height;
    int16_t leading_width; // replaced at load by (ascending + descending) / 5: the horizontal text margin
    int32_t number_of_characters;
    int32_t characters_offset;
    int32_t characters_size;
    tag style_font_tags[NUMBER_OF_FONT_STYLES];
    int16_t unused[4];
    int16_t style_font_indexes[NUMBER_OF_FONT_STYLES]; // run time
    uint32_t characters;                               // run time; the block lives in the module's own record
    uint32_t lead_byte_character_tables;               // run time; likewise
};
static_assert(sizeof(font_definition) == 64);
inline constexpr byte_swap_code font_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _2byte, _2byte, _4byte, _4byte, _4byte, _begin_bs_array, 4, _4byte, _end_bs_array, 8, 8, 4, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(font_definition_byte_swapping_data, sizeof(font_definition)));

// One glyph's header in the character block, followed by bitmap_width * bitmap_height coverage bytes (0 full ink,
// 255 none) and one pad byte when that count is odd. Changing it changes every 'font' tag and the font writer.
struct font_character {
    uint16_t character; // a byte, or lead * 256 + trail
    int16_t character_width;
    int16_t bitmap_width;
    int16_t bitmap_height;
    int16_t bitmap_origin_x;
    int16_t bitmap_origin_y;
    int16_t hardware_character_index; // run time: the glyph cache entry, NONE at load
    int16_t pad;
};
static_assert(sizeof(font_character) == 16);
inline constexpr byte_swap_code font_character_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(font_character_byte_swapping_data, sizeof(font_character)));

// Header and pixels of one glyph record, padded to even.
inline int32_t sizeof_font_character(const font_character *character)
{
    int32_t pixels = int32_t(character->bitmap_width) * character->bitmap_height;
    return int32_t(sizeof(font_character)) + pixels + (pixels & 1);
}
inline const byte *font_character_pixels(const font_character *character)
{
    return reinterpret_cast<const byte *>(character + 1);
}

extern definition_globals font_definitions;

void initialize_font_definitions();
void initialize_font_definitions_for_new_map();
void dispose_font_definitions_from_old_map();

int16_t font_tag_to_font_index(tag font_tag);
// Null for a font index that is not loaded.
const font_definition *get_font_definition(int16_t font_index);
int16_t get_font_ascending_height(int16_t font_index);
int16_t get_font_line_height(int16_t font_index); // ascending + descending
void adjust_font_line_height(int16_t font_index, int16_t delta);
// The glyph of a code in the style's font (the base font's when that style has none); null when it has none.
const font_character *get_font_character(int16_t font_index, int16_t style, int character);

int32_t get_application_country_code();
const char *get_check_mark_string();
int16_t get_text_language();
// Whether the two bytes at string are one character: a mark-up code, or a lead and trail byte of the language.
bool double_byte_character_(const char *string);

bool postprocess_font_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *definition);
// The preloading hook: reads the character block ahead of post-processing.
bool load_font_character_data(int32_t tag_index, void *definition, boolean readahead);

// ---------- styled text layout

inline constexpr int STYLE_BOLD_CHARACTER_CODE = 'b';
inline constexpr int STYLE_ITALIC_CHARACTER_CODE = 'i';
inline constexpr int STYLE_PLAIN_CHARACTER_CODE = 'p';
inline constexpr int LEFT_JUSTIFIED_CHARACTER_CODE = 'l';
inline constexpr int CENTER_JUSTIFIED_CHARACTER_CODE = 'c';
inline constexpr int RIGHT_JUSTIFIED_CHARACTER_CODE = 'r';
inline constexpr int STYLE_SHADOWED_CHARACTER_CODE = 's';
inline constexpr int16_t MAXIMUM_ADJUSTED_STRING_LENGTH = 256;

enum : int16_t {
    _parsed_end_of_string,
    _parsed_end_of_line,
    _parsed_end_of_word,
    _parsed_character,
    _parsed_escape_code,
    NUMBER_OF_PARSE_STRING_STATES
};

enum : int16_t {
    _wrap_string_scanning_line,
    _wrap_string_end_of_line,
    _wrap_string_end_of_string,
};

struct wrap_string_result {
    int16_t style;       // at the end of the line
    int16_t line_length; // bytes, including the carriage return or zero byte that ended it
    int16_t line_width;
    int16_t state;
};

// The character at *index, a two-byte one as lead * 256 + trail; advances *index past it. The zero byte is one
// byte and gives 0.
int get_next_character(const char *string, int16_t *index);
// Moves *index back to the start of the character that ends there, and returns it.
int get_previous_character(const char *string, int16_t *index);
void wrap_string(const char *string, int16_t style, int16_t font_index, int16_t width, uint32_t flags,
    wrap_string_result *result);
int16_t string_width(int16_t font_index, int16_t style, const char *string);
int16_t string_width_multiline(int16_t font_index, int16_t style, const char *string, int16_t *lines);
int16_t get_string_height(const char *string, int16_t font_index, int16_t style, int16_t width, int16_t *height);
bool find_string_wrap_point(int16_t font_index, int16_t style, const char *string, int16_t maximum_width,
    int16_t start_index, int16_t *end_index);
bool find_string_click_point(int16_t font_index, int16_t style, const char *string, int16_t click_point,
    int16_t *end_index);
bool find_string_click_point_wrapped(int16_t font_index, int16_t style, const char *string, int16_t width,
    int16_t click_point_x, int16_t click_point_y, int16_t *end_index);
int16_t compute_style_at_end_of_string(const char *string, int16_t style);
bool character_in_pattern(int character, const char *pattern);
bool string_starts_with_fuzzy(const char *test_string, const char *text);

// ---------- drawing

enum : uint32_t {
    _draw_string_center_horizontal_flag = 1,
    _draw_string_center_vertical_flag = 2,
    _draw_string_right_justified_flag = 4,
    _draw_string_bottom_justified_flag = 8,
    _draw_string_wrap_flag = 16,
    _draw_string_shadow_flag = 32,
    _draw_string_prevent_partial_vertical_clipping_flag = 64,
    NUMBER_OF_DRAW_STRING_FLAGS = 7
};
inline constexpr int16_t DROP_SHADOW_OFFSET = 1;

enum : int16_t {
    _draw_string_8bit,
    _draw_string_16bit_555,
    _draw_string_transparency_16bit_555,
    _draw_string_16bit_565,
    _draw_string_transparency_16bit_565,
    _draw_string_32bit,
    _draw_string_transparency_32bit,
    _draw_string_hardware_frame_buffer,
};

// origin, when given, offsets the first line's x and every baseline on entry, and holds the pen's final position
// relative to the text's start on return. clip may be null.
void draw_string(bitmap_data *destination, point2d *origin, const rectangle2d *bounds, const rectangle2d *clip,
    int16_t font_index, int16_t style, const rgb_color *text_color, const char *string, uint32_t flags,
    fixed_fraction transparency);

// ---------- the glyph cache of hardware destinations

inline constexpr int16_t HARDWARE_BITMAP_WIDTH = 256;
inline constexpr int16_t HARDWARE_BITMAP_HEIGHT = 256;
inline constexpr int16_t MAXIMUM_HARDWARE_CHARACTERS = 256;
inline constexpr int16_t MAXIMUM_HARDWARE_CHARACTER_MASK = 255;

struct hardware_character {
    uint16_t character; // 0 once evicted
    int16_t font_index; // the glyph's own font: a code alone would let a bold glyph answer for a plain one
    int16_t x0, y0;
};

struct hardware_font {
    int16_t read_index;
    int16_t write_index;
    int16_t x0;
    int16_t y0;
    int16_t maximum_character_height;
    int16_t font_index;
    bitmap_data *bitmap; // 256 x 256 8-bit; 255 is full ink
    hardware_character characters[MAXIMUM_HARDWARE_CHARACTERS];
};

bitmap_data *initialize_hardware_font(int16_t font_index);
void dispose_hardware_font();
// The atlas when glyphs were added since the last call, else null.
bitmap_data *hardware_font_changed();
void get_hardware_font_character_origin(const font_character *character, int16_t *x0, int16_t *y0);
// The cache itself, for its owner's tests; null when there is none.
const hardware_font *get_hardware_font();

} // namespace vesk
