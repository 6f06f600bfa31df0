// bitmap_text.cpp: bitmap fonts, the installed language's text conventions, styled text layout and text drawing.
//
// A font is a 'font' definition: its 64-byte record stays in the definition table as stored, while its character
// block and the lead-byte lookup live in this module's own record per font index (fonts[]). Every text operation
// reads characters the same way: a '|' mark-up pair, or a lead and trail byte of the installed language, is one
// character. Layout works a line at a time (wrap_string); drawing justifies each line and writes its glyphs through
// the destination's pixel format, or through the glyph cache's atlas to a hardware frame buffer.

#include "graphics/bitmap_text.h"

#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render_tables.h"

namespace vesk {

// Registering postprocess_font_definition here ties the two halves of a font together: the table
// holds the stored record, and the hook fills the fonts[] entry of the same index. A font whose
// hook failed has no lookup tables, and font_record then reports it as absent.
definition_globals font_definitions = {"font", FONT_DEFINITION_GROUP_TAG, FONT_DEFINITION_VERSION_NUMBER,
    MAXIMUM_FONT_DEFINITIONS_PER_MAP, int16_t(sizeof(font_definition)), nullptr, postprocess_font_definition, nullptr,
    nullptr, font_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

namespace {

using character_table = font_character *[NUMBER_OF_TRAILING_CHARACTERS_PER_TABLE];

// The owner of one font's heap memory. The lookup tables hold pointers into the characters block,
// so block and tables must go together, which free_native_font does. The one pointer that can lead
// elsewhere is the built-in space.
struct font_native_data {
    byte *characters; // the block as loaded, headers in native order
    int32_t characters_size;
    bool characters_read; // by the preloading hook, ahead of post-processing
    // Indexed by the high byte of a character code, then by its low byte. An entry is null when no
    // glyph of the font has that high byte. A non-null array also marks the font as ready for use,
    // which is what native_font tests.
    character_table **lead_byte_character_tables;
};

// The module's whole state. language must stay a valid row of languages[], since
// double_byte_character_ indexes with it unchecked. global_hardware_font is owned here and is null
// while no glyph cache exists.
struct bitmap_text_globals {
    int16_t language;
    int16_t string_list_index;
    font_native_data fonts[MAXIMUM_FONT_DEFINITIONS_PER_MAP];
    hardware_font *global_hardware_font;
};

bitmap_text_globals text_globals;

// Stands in for the space in any font that lacks one. It is shared and static: it lies outside the
// fonts' blocks, so free_native_font must not try to free it and font_of_character answers NONE
// for it.
font_character global_space_character = {' ', 4, 0, 0, 0, 0, int16_t(NONE), 0};

struct double_byte_range {
    uint8_t first, last;
};
// A pair counts as one character when its first byte is in any lead range and its second in any
// trail range. In the second row, bytes 129 and 64 form a pair, while 129 and 127 do not, because
// 127 falls between the two trail ranges.
struct language_rules {
    double_byte_range lead[3];
    double_byte_range trail[3];
};
// Empty ranges are {1, 0}.
constexpr language_rules languages[NUMBER_OF_LANGUAGES] = {
    {{{1, 0}, {1, 0}, {1, 0}}, {{1, 0}, {1, 0}, {1, 0}}},
    {{{129, 159}, {224, 254}, {1, 0}}, {{64, 126}, {128, 252}, {1, 0}}},
    {{{161, 254}, {1, 0}, {1, 0}}, {{161, 254}, {1, 0}, {1, 0}}},
    {{{129, 254}, {1, 0}, {1, 0}}, {{64, 126}, {161, 254}, {1, 0}}},
    {{{129, 254}, {1, 0}, {1, 0}}, {{65, 90}, {97, 122}, {129, 254}}},
    {{{132, 211}, {216, 222}, {224, 249}}, {{65, 126}, {129, 254}, {1, 0}}},
};

// An empty range {1, 0} needs no special case, because no value is both at least 1 and at most 0.
bool in_ranges(const double_byte_range (&ranges)[3], uint8_t value)
{
    for (const double_byte_range &range : ranges) {
        if (value >= range.first && value <= range.last) return true;
    }
    return false;
}

// Setting bit 0x20 folds upper case onto lower, so 'B' (0x42) and 'b' (0x62) both match. A letter
// missing from this list leaves the '|' before it as an ordinary character. Listed letters that
// have no style are still taken as mark-up and dropped by next_styled_character.
bool is_markup_letter(uint8_t c)
{
    switch (c | 0x20) {
    case 'b':
    case 'c':
    case 'i':
    case 'l':
    case 'p':
    case 'r':
    case 's': return true;
    default: return false;
    }
}

const char *text_string(int16_t string_index)
{
    return get_string_from_list(text_globals.string_list_index, string_index);
}

// Answers null for an index out of range and also for a font that is not loaded. The table pointer
// works as the loaded flag because postprocess_font_definition stores it only after the block has
// passed its checks, or just before freeing it.
font_native_data *native_font(int16_t font_index)
{
    if (font_index < 0 || font_index >= MAXIMUM_FONT_DEFINITIONS_PER_MAP) return nullptr;
    font_native_data *native = &text_globals.fonts[font_index];
    return native->lead_byte_character_tables ? native : nullptr;
}

// Both halves must exist: the native record with its tables, and an index below the number of
// definitions now loaded. Callers rely on null for NONE as well, for instance when a style has no
// font of its own.
font_definition *font_record(int16_t font_index)
{
    if (!native_font(font_index) || font_index >= font_definitions.count) return nullptr;
    return static_cast<font_definition *>(try_and_get_definition(&font_definitions, font_index));
}

// Looks a character up in the font for the style, or in the base font when that style has no
// loaded font, so text still appears, only without the style. Just one step is taken: the style
// font's own style list is not consulted. Null means the font has no such glyph.
font_character *find_character(int16_t font_index, int16_t style, int character)
{
    font_definition *font = font_record(font_index);
    if (!font) return nullptr;
    vassert(style == NONE || (style >= 0 && style < NUMBER_OF_FONT_STYLES),
        "style==NONE || (style>=0 && style<NUMBER_OF_FONT_STYLES)");
    if (style >= 0 && style < NUMBER_OF_FONT_STYLES && font->style_font_indexes[style] != NONE
        && font_record(font->style_font_indexes[style])) {
        font_index = font->style_font_indexes[style];
    }
    // The range check keeps both halves of the code within a byte. Code 0x8140, for example, goes
    // to table 0x81 and slot 0x40, and plain characters go to table 0.
    if (character < 0 || character > 0xFFFF) return nullptr;
    character_table *table = native_font(font_index)->lead_byte_character_tables[character >> 8];
    return table ? (*table)[character & 0xFF] : nullptr;
}

// Glyphs are not freed one by one, since they are places inside the block. Clearing the record
// afterwards makes the font count as not loaded and makes a second call harmless, as free accepts
// null.
void free_native_font(font_native_data *native)
{
    if (native->lead_byte_character_tables) {
        for (int16_t i = 0; i < NUMBER_OF_LEAD_BYTE_CHARACTER_TABLES; ++i) free(native->lead_byte_character_tables[i]);
    }
    free(native->lead_byte_character_tables);
    free(native->characters);
    *native = {};
}

// Returns the fonts and the conventions to their starting state. The glyph cache is left alone;
// its lifetime is governed by initialize_hardware_font and dispose_hardware_font.
void clear_text_state()
{
    for (font_native_data &native : text_globals.fonts) free_native_font(&native);
    text_globals.language = _language_roman;
    text_globals.string_list_index = int16_t(NONE);
}

} // namespace

// ---------- fonts and conventions

void initialize_font_definitions()
{
    initialize_definitions(&font_definitions);
    clear_text_state();
}

void initialize_font_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&font_definitions);
    // An installation without conventions is roman with empty strings, not a failed map start.
    text_globals.string_list_index = tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, BITMAP_TEXT_STRING_LIST_TAG)
        ? string_list_tag_to_string_index(BITMAP_TEXT_STRING_LIST_TAG)
        : int16_t(NONE);
    // strtol gives 0 for text without a leading number, and row 0 of languages[] has no
    // double-byte pairs, so missing or unreadable text leads to single-byte reading.
    long language = strtol(text_string(_string_index_language), nullptr, 10);
    // The clamp is what makes the unchecked index in double_byte_character_ valid: -3 becomes 0,
    // and a number past the end becomes the last language.
    text_globals.language = int16_t(language < 0 ? 0
            : language >= NUMBER_OF_LANGUAGES    ? NUMBER_OF_LANGUAGES - 1
                                                 : language);
}

void dispose_font_definitions_from_old_map()
{
    // This also clears characters_read. Were it left set, post-processing of the next map's font
    // at the same index would take over the old map's block as if it had been preloaded.
    for (font_native_data &native : text_globals.fonts) free_native_font(&native);
    dispose_definitions_from_old_map(&font_definitions);
}

int16_t font_tag_to_font_index(tag font_tag)
{
    return try_definition_tag_to_index(&font_definitions, font_tag, true, false);
}

const font_definition *get_font_definition(int16_t font_index)
{
    return font_record(font_index);
}

int16_t get_font_ascending_height(int16_t font_index)
{
    const font_definition *font = font_record(font_index);
    return font ? font->ascending_height : int16_t(0);
}

int16_t get_font_line_height(int16_t font_index)
{
    const font_definition *font = font_record(font_index);
    // The leading is left out, although draw_string adds it between lines. get_string_height
    // multiplies this value by its row count, so its result has no leading in it either.
    return font ? int16_t(font->ascending_height + font->descending_height) : int16_t(0);
}

// Changes the loaded records in place, so the new spacing lasts until the definitions are loaded
// again. Drawing takes its spacing from the base font alone; the style fonts are adjusted for text
// drawn with them directly.
void adjust_font_line_height(int16_t font_index, int16_t delta)
{
    font_definition *font = font_record(font_index);
    if (!font) return;
    font->leading_height = int16_t(font->leading_height + delta);
    for (int16_t style = 0; style < NUMBER_OF_FONT_STYLES; ++style) {
        // A style that is not set is NONE, for which font_record returns null. The comparison with
        // font keeps a font that lists itself as a style from getting the delta a second time.
        font_definition *style_font = font_record(font->style_font_indexes[style]);
        if (style_font && style_font != font) style_font->leading_height = int16_t(style_font->leading_height + delta);
    }
}

const font_character *get_font_character(int16_t font_index, int16_t style, int character)
{
    return find_character(font_index, style, character);
}

int32_t get_application_country_code()
{
    return int32_t(strtol(text_string(_string_index_country_code), nullptr, 10));
}

const char *get_check_mark_string()
{
    static const char roman_check_mark[] = {char(FONT_CHECK_MARK_CHARACTER_CODE), 0};
    return text_globals.language == _language_roman ? roman_check_mark : "!";
}

int16_t get_text_language()
{
    return text_globals.language;
}

// Tells whether the next two bytes are one character. A zero first byte returns before the second
// is read, so nothing past the terminator is touched. A zero second byte is neither a mark-up
// letter nor in a trail range, so a pair cannot swallow the terminator, and callers may step by
// two without checking.
bool double_byte_character_(const char *string)
{
    uint8_t first = uint8_t(string[0]);
    if (first == 0) return false;
    uint8_t second = uint8_t(string[1]);
    if (first == ESCAPE_CHARACTER_CODE) return is_markup_letter(second);
    const language_rules &rules = languages[text_globals.language];
    return in_ranges(rules.lead, first) && in_ranges(rules.trail, second);
}

// Reads a font's character block into fonts[], still in stored byte order;
// postprocess_font_definition swaps and checks it afterwards. It serves both as the preloading
// hook and as the direct read that post-processing falls back on when nothing was preloaded.
bool load_font_character_data(int32_t tag_index, void *definition, boolean readahead)
{
    const font_definition *font = static_cast<const font_definition *>(definition);
    // The font index is worked out from where the record sits in the definition table, so
    // definition must point at the record in the table and not at a copy of it.
    int16_t index = int16_t(
        (reinterpret_cast<byte *>(definition) - font_definitions.definitions) / font_definitions.size);
    if (!font_definitions.definitions || index < 0 || index >= MAXIMUM_FONT_DEFINITIONS_PER_MAP) return false;
    font_native_data *native = &text_globals.fonts[index];
    int32_t tag_size = tag_file_get_header_data_size(tag_index);
    // The block must lie inside the tag; the walk checks every glyph against it.
    if (font->characters_offset < 0 || font->characters_size < 0 || font->characters_offset > tag_size
        || font->characters_size > tag_size - font->characters_offset) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "font %s has its characters [#%d,+#%d) outside its #%d bytes",
            get_definition_name(&font_definitions, index), font->characters_offset, font->characters_size, tag_size);
        return false;
    }
    // A block from an earlier read is replaced, not leaked. characters_read goes false along with
    // it and turns true only at the end, so a read that fails halfway is not mistaken for a
    // preloaded block.
    free(native->characters);
    // An empty block still gets one byte, because malloc(0) may return null, which would be
    // reported below as running out of memory.
    native->characters = static_cast<byte *>(malloc(size_t(font->characters_size > 0 ? font->characters_size : 1)));
    native->characters_size = font->characters_size;
    native->characters_read = false;
    if (!native->characters) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for characters for font %s.", font->characters_size,
            get_definition_name(&font_definitions, index));
        return false;
    }
    bool read = font->characters_size == 0
        || (readahead
                ? tag_file_read_ahead(tag_index, font->characters_offset, font->characters_size, native->characters)
                : tag_file_read(tag_index, font->characters_offset, font->characters_size, native->characters));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read characters from font %s.",
            get_definition_name(&font_definitions, index));
        free(native->characters);
        native->characters = nullptr;
        return false;
    }
    native->characters_read = true;
    return true;
}

// Turns a loaded record into a usable font: it takes or reads the character block, swaps and
// checks each glyph header in place, builds the lookup tables and resolves the style fonts. On
// failure the block and the tables are freed and the fonts[] entry is empty, so later lookups find
// no font.
bool postprocess_font_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *definition)
{
    font_definition *font = static_cast<font_definition *>(definition);
    if (definition_index < 0 || definition_index >= MAXIMUM_FONT_DEFINITIONS_PER_MAP) return false;
    font_native_data *native = &text_globals.fonts[definition_index];
    const char *name = get_definition_name(definitions, definition_index);
    // The preloaded block is moved into locals before the record is cleared. From here on each
    // path must either put it back or free it, or the block is lost.
    bool preloaded = native->characters_read;
    byte *preloaded_block = native->characters;
    int32_t preloaded_size = native->characters_size;
    *native = {};

    size_t table_bytes = sizeof(character_table *) * NUMBER_OF_LEAD_BYTE_CHARACTER_TABLES;
    character_table **tables = static_cast<character_table **>(calloc(1, table_bytes));
    if (!tables) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for lead byte character tables for font.", int(table_bytes));
        free(preloaded_block);
        return false;
    }
    if (preloaded) {
        native->characters = preloaded_block;
        native->characters_size = preloaded_size;
    } else {
        free(preloaded_block);
        // load_font_character_data fills the same fonts[] entry that native points to, so the
        // block and its size need no copying here. The tables are still held only by the local
        // pointer, hence the separate free on failure.
        if (!load_font_character_data(tag_index, definition, false)) {
            free(tables);
            *native = {};
            return false;
        }
    }

    // Outside input: every header and its pixels must lie inside the block, or the font is refused.
    byte *block = native->characters;
    int32_t size = native->characters_size;
    bool sound = vassert_true(font->number_of_characters >= 0, "font %s has #%d characters", name,
        font->number_of_characters);
    // Records lie one behind another with sizes that depend on their bitmaps, so they can only be
    // found by walking. The order in the loop matters: the header must be known to fit before it
    // is swapped, and swapped before its dimensions give the distance to the next record.
    int32_t offset = 0;
    for (int32_t i = 0; sound && i < font->number_of_characters; ++i) {
        if (!vassert_true(offset + int32_t(sizeof(font_character)) <= size, "character #%d exceeded buffer [0,#%d)",
                i, size)) {
            sound = false;
            break;
        }
        font_character *character = reinterpret_cast<font_character *>(block + offset);
        byte_swap_data("font character", character, int32_t(sizeof(font_character)), 1,
            font_character_byte_swapping_data);
        bool looks_good = vassert_true(character->bitmap_width >= 0 && character->bitmap_height >= 0
                && character->character_width >= 0,
            "font @%p (%s) character @%p looks bad", static_cast<void *>(font), name, static_cast<void *>(character));
        // The dimensions are limited before sizeof_font_character uses them, so that the record
        // size is not worked out from negative or huge values.
        bool dimensions = looks_good
            && vassert_true(character->bitmap_width >= 0 && character->bitmap_height >= 0
                    && character->bitmap_width < MAXIMUM_FONT_CHARACTER_DIMENSION
                    && character->bitmap_height < MAXIMUM_FONT_CHARACTER_DIMENSION,
                "character @%p has bad dimensions (#%dx#%d)", static_cast<void *>(character), character->bitmap_width,
                character->bitmap_height);
        int32_t record_size = dimensions ? sizeof_font_character(character) : 0;
        if (!dimensions
            || !vassert_true(offset + record_size <= size, "character #%d [#%d,#%d) exceeded buffer [0,#%d)", i, offset,
                offset + record_size, size)) {
            sound = false;
            break;
        }
        // Whatever the tag stores in this field is dropped, so that no glyph claims a place in the
        // atlas before cache_hardware_character has given it one.
        character->hardware_character_index = int16_t(NONE);
        int lead = character->character >> 8;
        // A table is made only for a high byte that occurs, so a plain font needs just table 0. If
        // the allocation fails the font still loads, and the characters with that high byte are
        // simply not found.
        if (!tables[lead]) tables[lead] = static_cast<character_table *>(calloc(1, sizeof(character_table)));
        if (tables[lead]) {
            font_character *&slot = (*tables[lead])[character->character & 0xFF];
            if (slot) {
                log_message(__FILE__, __LINE__, "font %s has a second character #%d; the first is kept", name,
                    character->character);
            } else {
                slot = character;
            }
        }
        offset += record_size;
    }
    if (!sound) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "font %s has a character outside its block", name);
        // Handing the tables to the record first lets free_native_font release block and tables in
        // one call.
        native->lead_byte_character_tables = tables;
        free_native_font(native);
        return false;
    }

    // The side margin is derived from the height and replaces the stored value: an ascent of 12
    // and a descent of 3 give 15 / 5 = 3. draw_string starts its lines this far inside the left
    // edge.
    font->leading_width = int16_t((font->ascending_height + font->descending_height) / 5);
    // A font without single-byte characters has no table 0 yet, and the space needs one.
    // Characters without a glyph add no width, so without this fallback words would run together
    // in a font that lacks a space.
    if (!tables[0]) tables[0] = static_cast<character_table *>(calloc(1, sizeof(character_table)));
    constexpr uint8_t SPACE = uint8_t(' ');
    if (tables[0] && !(*tables[0])[SPACE]) (*tables[0])[SPACE] = &global_space_character;
    // From this assignment on native_font and font_record can see the font, so it belongs after
    // the checks and the building of the tables.
    native->lead_byte_character_tables = tables;

    for (int16_t style = 0; style < NUMBER_OF_FONT_STYLES; ++style) {
        tag style_tag = font->style_font_tags[style];
        // A style without a tag is stored as NONE, and find_character then stays with the base
        // font. These indexes hold only for the current map, which is why they are worked out at
        // each load from the tags.
        font->style_font_indexes[style] = style_tag == tag(NONE)
            ? int16_t(NONE)
            : try_definition_tag_to_index(&font_definitions, style_tag, true, false);
    }
    return true;
}

// ---------- reading characters

int get_next_character(const char *string, int16_t *index)
{
    const unsigned char *text = reinterpret_cast<const unsigned char *>(string) + *index;
    // Reads one character and moves the index past it, by two bytes for a pair. A pair is returned
    // with its first byte on top, so '|' and 'b' give 0x7C62. At the terminator the result is 0
    // and the index has moved past it, so a caller must stop there.
    if (double_byte_character_(reinterpret_cast<const char *>(text))) {
        *index = int16_t(*index + 2);
        return text[0] << 8 | text[1];
    }
    *index = int16_t(*index + 1);
    return text[0];
}

int get_previous_character(const char *string, int16_t *index)
{
    size_t length = strlen(string);
    if (!vassert_true(*index > 0 && size_t(*index) <= length, "#%d is out of range in string @%p", *index,
            static_cast<const void *>(string))) {
        return 0;
    }
    // Stepping back needs a walk from the start, because a trail byte seen by itself may look like
    // a lead byte or a plain letter. With 129 and 64 forming a pair, the bytes 129, 64, 65 and
    // index 3 give steps 0, 2, 3, so the answer is 65 at index 2. Each call costs time in
    // proportion to the index.
    int16_t test_index = 0;
    int16_t start = 0;
    int character = 0;
    while (test_index < *index) {
        start = test_index;
        character = get_next_character(string, &test_index);
    }
    vwarn(test_index == *index, "index #%d is inbetween characters in string %p", *index,
        static_cast<const void *>(string));
    *index = start;
    return character;
}

// The pattern is read character by character and not byte by byte, so the trail byte of a
// double-byte character in it cannot match a single-byte character by accident.
bool character_in_pattern(int character, const char *pattern)
{
    if (!pattern) return false;
    int16_t index = 0;
    while (pattern[index]) {
        if (get_next_character(pattern, &index) == character) return true;
    }
    return false;
}

namespace {

// Carries the reading position from one parse_string call to the next. After a call string_index
// is just behind the character read, and style is the one in force for that character.
struct parse_string_state {
    const char *string;
    int16_t string_index;
    int16_t style;
    uint32_t flags;
    int character;
    int16_t result;
};

// The next character that is not mark-up, applying the styles of the mark-up before it.
int next_styled_character(const char *string, int16_t *index, int16_t *style)
{
    for (;;) {
        int character = get_next_character(string, index);
        if (character >> 8 != ESCAPE_CHARACTER_CODE || !is_markup_letter(uint8_t(character))) return character;
        // Only one style is in force at a time: italic after bold replaces it and does not add to
        // it. The other mark-up letters change nothing, but their pair is still consumed, so it
        // takes no room on the line.
        switch ((character & 0xFF) | 0x20) {
        case STYLE_BOLD_CHARACTER_CODE: *style = _font_style_bold; break;
        case STYLE_ITALIC_CHARACTER_CODE: *style = _font_style_italic; break;
        case STYLE_PLAIN_CHARACTER_CODE: *style = int16_t(NONE); break;
        default: break;
        }
    }
}

// Reads one character and says whether a line may break after it. The default differs by kind: a
// single-byte character allows a break only if it is listed as able to end a word, while a
// double-byte character allows one unless it is listed as unable to.
int16_t parse_string(parse_string_state *state)
{
    int character = next_styled_character(state->string, &state->string_index, &state->style);
    state->character = character;
    if (character == 0) return state->result = _parsed_end_of_string;
    if (character == '\r') return state->result = _parsed_end_of_line;
    if (character < 256 && !character_in_pattern(character, text_string(_string_index_can_end_words))) {
        return state->result = _parsed_character;
    }
    if (character >= 256 && character_in_pattern(character, text_string(_string_index_cannot_end_words))) {
        return state->result = _parsed_character;
    }
    // Looks ahead through a copy of the index, so the state does not move. A following character
    // that may not begin a word holds the break back and so stays on the same line as the one
    // before it.
    int16_t peek = state->string_index;
    int next = get_next_character(state->string, &peek);
    if (next != 0 && character_in_pattern(next, text_string(_string_index_cannot_begin_words))) {
        return state->result = _parsed_character;
    }
    return state->result = _parsed_end_of_word;
}

} // namespace

// ---------- layout

void wrap_string(const char *string, int16_t style, int16_t font_index, int16_t width, uint32_t flags,
    wrap_string_result *result)
{
    *result = {style, 0, 0, _wrap_string_scanning_line};
    // These remember the last place where a new word began, in case the line has to be cut there.
    // A break_length of 0 means no such place has been found yet.
    int16_t break_length = 0, break_width = 0, break_style = style;
    bool previous_word_end = false;
    parse_string_state state = {string, 0, style, flags, 0, 0};
    for (;;) {
        int16_t parsed = parse_string(&state);
        if (parsed == _parsed_end_of_string || parsed == _parsed_end_of_line) {
            result->state = parsed == _parsed_end_of_string ? _wrap_string_end_of_string : _wrap_string_end_of_line;
            // The length includes the carriage return or zero byte, so the next line starts right
            // behind it. draw_string and find_string_click_point_wrapped take that byte off again
            // before using the line.
            result->line_length = state.string_index;
            result->style = state.style;
            return;
        }
        const font_character *glyph = find_character(font_index, state.style, state.character);
        if (glyph) {
            bool word_end = parsed == _parsed_end_of_word;
            // A break is recorded at the first character of a new word, using the length before
            // it. If only the space ends words, reading the 'c' of "ab cd" records 3, so the space
            // stays on the upper line. Mark-up in front of that 'c' is not included and is read
            // again with the next line.
            if (previous_word_end && !word_end) {
                break_length = result->line_length;
                break_width = result->line_width;
                break_style = result->style;
            }
            previous_word_end = word_end;
            // The test uses the width of the glyph's bitmap, but the line grows by its advance, so
            // blank space after the last glyph does not force a break. With a width of 100 and 92
            // used, a bitmap of 7 fits and one of 8 does not. Without the wrap flag a glyph that
            // does not fit still counts in line_length but adds no width.
            if (result->line_width + glyph->bitmap_width < width) {
                result->line_width = int16_t(result->line_width + glyph->character_width);
            } else if (flags & _draw_string_wrap_flag) {
                result->state = _wrap_string_end_of_line;
                if (break_length > 0) {
                    result->line_length = break_length;
                    result->line_width = break_width;
                    result->style = break_style;
                } else {
                    // With no word boundary on the line the cut comes after the glyph that did not
                    // fit. Taking it along guarantees that each line consumes at least one
                    // character, without which a very narrow width would make callers stop early.
                    result->line_length = state.string_index;
                    result->style = state.style;
                }
                return;
            }
        }
        result->line_length = state.string_index;
        result->style = state.style;
    }
}

// Adds up the advances as far as the first carriage return or the end. Mark-up changes the style
// on the way, so the glyphs may come from several fonts. Characters without a glyph count as
// nothing.
int16_t string_width(int16_t font_index, int16_t style, const char *string)
{
    int32_t width = 0;
    int16_t index = 0;
    for (;;) {
        int character = next_styled_character(string, &index, &style);
        if (character == 0 || character == '\r') break;
        const font_character *glyph = find_character(font_index, style, character);
        if (glyph) width += glyph->character_width;
    }
    return int16_t(width);
}

int16_t string_width_multiline(int16_t font_index, int16_t style, const char *string, int16_t *lines)
{
    int32_t widest = 0, width = 0;
    int16_t line_count = 0;
    bool counted = false;
    int16_t index = 0;
    for (;;) {
        int character = next_styled_character(string, &index, &style);
        if (character == 0) break;
        if (character == '\r') {
            width = 0;
            counted = false;
            continue;
        }
        const font_character *glyph = find_character(font_index, style, character);
        if (!glyph) continue;
        // A line is counted at its first glyph, so empty lines are left out: "a\r\rb" counts as 2
        // lines, given glyphs for both letters.
        if (!counted) line_count += 1;
        counted = true;
        width += glyph->character_width;
        if (width > widest) widest = width;
    }
    if (lines) *lines = line_count;
    return int16_t(widest);
}

// Shortens the range from start_index to *end_index until it is narrower than maximum_width,
// cutting only at single-byte characters that can end words. The result is true when the end was
// not moved, either because the text fits or because there was no place to cut.
bool find_string_wrap_point(int16_t font_index, int16_t style, const char *string, int16_t maximum_width,
    int16_t start_index, int16_t *end_index)
{
    vassert(*end_index >= start_index, "*end_index>=start_index");
    int32_t range = int32_t(*end_index) - start_index;
    // A range that does not fit the local buffer together with its zero byte is left as it is and
    // reported as needing no wrap.
    if (range >= MAXIMUM_ADJUSTED_STRING_LENGTH || range < 0) return true;
    int16_t actual_end = *end_index;
    char copy[MAXIMUM_ADJUSTED_STRING_LENGTH];
    memcpy(copy, string + start_index, size_t(range));
    copy[range] = 0;
    // A width below 1 stands for no limit.
    if (maximum_width < 1) maximum_width = 32767;
    const char *can_end_words = text_string(_string_index_can_end_words);
    while (string_width(font_index, style, copy) >= maximum_width) {
        int16_t index = int16_t(strlen(copy));
        bool cut = false;
        while (index > 0) {
            int character = get_previous_character(copy, &index);
            // The cut removes the word-ending character as well, and the measuring then starts
            // over. If the space ends words, "one two three" shrinks to "one two" and then to
            // "one", and the text left over begins with the space.
            if (character < 256 && character_in_pattern(character, can_end_words)) {
                copy[index] = 0;
                cut = true;
                break;
            }
        }
        if (!cut) {
            copy[0] = 0;
            break;
        }
    }
    int16_t adjusted_string_index = int16_t(strlen(copy));
    // An empty copy means no usable cut was found, and the end then stays where it was.
    // get_string_height takes the resulting true as its last row.
    if (adjusted_string_index > 0) {
        vassert(start_index + adjusted_string_index <= actual_end, "start: %d adjusted: %d end: %d", start_index,
            adjusted_string_index, actual_end);
        *end_index = int16_t(start_index + adjusted_string_index);
    }
    return *end_index == actual_end;
}

int16_t get_string_height(const char *string, int16_t font_index, int16_t style, int16_t width, int16_t *height)
{
    (void)style; // rows are measured in the plain style
    size_t length = strlen(string);
    if (length > 32767) length = 32767;
    int32_t rows = 0;
    int16_t start = 0;
    for (;;) {
        // The first row is counted before anything is measured, so an empty string is one line
        // high. The test for end <= start ends the loop if a cut brings no progress.
        rows += 1;
        int16_t end = int16_t(length);
        if (find_string_wrap_point(font_index, int16_t(NONE), string, width, start, &end) || end <= start) break;
        start = end;
    }
    int16_t result = int16_t(rows * get_font_line_height(font_index));
    if (height) *height = result;
    return result;
}

// On entry *end_index is the number of bytes to consider, on return the byte position nearest to
// click_point. The text is cut shorter in a local copy until it no longer reaches past the click.
bool find_string_click_point(int16_t font_index, int16_t style, const char *string, int16_t click_point,
    int16_t *end_index)
{
    vassert(*end_index >= 0, "*end_index>=0");
    if (*end_index >= MAXIMUM_ADJUSTED_STRING_LENGTH || *end_index < 0) return true;
    char copy[MAXIMUM_ADJUSTED_STRING_LENGTH];
    size_t length = strnlen(string, size_t(*end_index));
    memcpy(copy, string, length);
    copy[length] = 0;

    // Maps the end of each character to its start, so that stepping back needs no new walk from
    // the beginning. A plain letter followed by a pair gives previous_start[1] = 0 and
    // previous_start[3] = 1.
    int16_t previous_start[MAXIMUM_ADJUSTED_STRING_LENGTH + 1] = {};
    for (int16_t index = 0; index < int16_t(length);) {
        int16_t start = index;
        get_next_character(copy, &index);
        if (index <= int16_t(length)) previous_start[index] = start;
    }
    int16_t index = int16_t(length);
    int16_t width = string_width(font_index, style, copy);
    int16_t previous_width = width;
    bool cut = false;
    while (click_point < width && index > 0) {
        // Jumps back by half of the share of the text that lies beyond the click, which saves
        // measuring after each character. With 40 bytes, a width of 200 and a click at 100 that is
        // 40 * 100 / 400 = 10 bytes.
        int32_t back_off = int32_t(index) * (width - click_point) / (2 * width);
        while (back_off > 3 && index > 0) {
            int16_t start = previous_start[index];
            back_off -= index - start;
            index = start;
        }
        // At least one character is removed in each round, however small the estimate, so the loop
        // makes progress. It goes on while a pair starts at the index, which keeps the position
        // from resting in front of mark-up.
        do {
            index = previous_start[index];
        } while (index > 0 && double_byte_character_(copy + index));
        previous_width = width;
        copy[index] = 0;
        width = string_width(font_index, style, copy);
        cut = true;
    }
    *end_index = index;
    // The click is compared with the middle of the piece removed last. With widths of 60 before
    // and 50 after the cut the middle is 55, so a click at 57 lands behind the character and one
    // at 54 in front of it.
    if (cut && width + (previous_width - width) / 2 < click_point) *end_index = int16_t(index + 1);
    return true;
}

bool find_string_click_point_wrapped(int16_t font_index, int16_t style, const char *string, int16_t width,
    int16_t click_point_x, int16_t click_point_y, int16_t *end_index)
{
    const font_definition *font = font_record(font_index);
    if (!font || click_point_y < 0) return false;
    // The same spacing that draw_string uses, leading included, so that rows found here match rows
    // drawn. With a height of 14 a click at y 30 skips two lines and falls 2 pixels into the
    // third.
    int32_t line_height = font->ascending_height + font->descending_height + font->leading_height;
    int32_t y = click_point_y;
    int16_t offset = 0;
    wrap_string_result line;
    if (line_height > 0) {
        while (y >= line_height) {
            wrap_string(string + offset, style, font_index, width, _draw_string_wrap_flag, &line);
            // The text ran out before the click's row was reached, so the click lies below the
            // last line.
            if (line.state == _wrap_string_end_of_string || line.line_length <= 0) return false;
            y -= line_height;
            if (y < 0) return false;
            offset = int16_t(offset + line.line_length);
            // Mark-up stays in force across lines, so the next line has to start in the style this
            // one ended with.
            style = line.style;
        }
    }
    wrap_string(string + offset, style, font_index, width, _draw_string_wrap_flag, &line);
    int16_t line_length = line.line_length;
    if (line_length > 0 && (string[offset + line_length - 1] == 0 || string[offset + line_length - 1] == '\r')) {
        line_length -= 1;
    }
    // *end_index counts from the start of the whole string, while the search works within one
    // line. A limit outside this line is replaced by the line's end.
    int16_t relative = int16_t(*end_index - offset);
    if (relative < 0 || relative > line_length) relative = line_length;
    find_string_click_point(font_index, style, string + offset, click_point_x, &relative);
    *end_index = int16_t(offset + relative);
    return true;
}

int16_t compute_style_at_end_of_string(const char *string, int16_t style)
{
    int16_t index = 0;
    // Unlike string_width this reads on through carriage returns, so mark-up on later lines counts
    // too.
    while (next_styled_character(string, &index, &style) != 0) {}
    return style;
}

// Tests whether test_string begins with what was typed, ignoring leading blanks and the case of
// ASCII letters. Mark-up and double-byte characters in test_string are passed over, so "  |bSave"
// starts with "sa". Empty typed text matches everything, and blanks after the start must agree.
bool string_starts_with_fuzzy(const char *test_string, const char *text)
{
    // Zero is not a blank, which is what stops the skipping loops at the end of a string.
    auto blank = [](unsigned char c) { return c >= 1 && c <= 32; };
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    const unsigned char *test = reinterpret_cast<const unsigned char *>(test_string);
    const unsigned char *typed = reinterpret_cast<const unsigned char *>(text);
    while (blank(*test)) ++test;
    while (blank(*typed)) ++typed;
    while (*typed) {
        if (double_byte_character_(reinterpret_cast<const char *>(test))) {
            test += 2;
            continue;
        }
        if (!*test || fold(*test) != fold(*typed)) return false;
        ++test;
        ++typed;
    }
    return true;
}

// ---------- the glyph cache

namespace {

// A glyph does not record its font, so the font is found by asking which loaded block contains its
// address. The built-in space is in none of them and gives NONE.
int16_t font_of_character(const font_character *character)
{
    const byte *address = reinterpret_cast<const byte *>(character);
    for (int16_t i = 0; i < MAXIMUM_FONT_DEFINITIONS_PER_MAP; ++i) {
        const font_native_data &native = text_globals.fonts[i];
        if (native.characters && address >= native.characters && address < native.characters + native.characters_size) {
            return i;
        }
    }
    return int16_t(NONE);
}

// The index stored in a glyph is only a hint, because its slot may have gone to another glyph
// since. The slot must still name the same character and the same font, as different fonts share
// character codes.
bool hardware_character_valid(const hardware_font *cache, const font_character *character)
{
    int16_t index = character->hardware_character_index;
    if (index < 0 || index >= MAXIMUM_HARDWARE_CHARACTERS) return false;
    const hardware_character &entry = cache->characters[index];
    return entry.character == character->character && entry.font_index == font_of_character(character);
}

// The entries form a ring from the oldest at read_index to the free slot at write_index. The
// evicted glyph itself is not told; its stored index stops matching once the entry is cleared, and
// it is cached again when next needed.
void evict_oldest(hardware_font *cache)
{
    cache->characters[cache->read_index].character = 0;
    cache->read_index = int16_t((cache->read_index + 1) & MAXIMUM_HARDWARE_CHARACTER_MASK);
}

// Places a glyph in the atlas on shelves, left to right and then downwards, starting again at the
// top when the bottom is reached. Glyphs are evicted in the order they were added, which matches
// the order in which the shelves are overwritten. Glyphs larger than the atlas are cut to its
// size.
void cache_hardware_character(hardware_font *cache, font_character *character)
{
    int16_t width = character->bitmap_width < HARDWARE_BITMAP_WIDTH ? character->bitmap_width : HARDWARE_BITMAP_WIDTH;
    int16_t height = character->bitmap_height < HARDWARE_BITMAP_HEIGHT ? character->bitmap_height
                                                                       : HARDWARE_BITMAP_HEIGHT;
    if (cache->x0 + width > HARDWARE_BITMAP_WIDTH) {
        cache->y0 = int16_t(cache->y0 + cache->maximum_character_height);
        cache->x0 = 0;
        cache->maximum_character_height = 0;
    }
    if (cache->y0 + height > HARDWARE_BITMAP_HEIGHT) {
        cache->y0 = cache->x0 = cache->maximum_character_height = 0;
        // Entries at the front of the ring with y0 above 0 are left from the pass before, further
        // down the atlas. They must go first, so that the oldest entry is again one on the top
        // shelf, where the eviction below begins looking.
        while (cache->read_index != cache->write_index && cache->characters[cache->read_index].y0 > 0)
            evict_oldest(cache);
        log_message(__FILE__, __LINE__, "the glyph cache is full; starting over at its top shelf");
    }
    // A taller glyph makes the shelf claim more rows, and older glyphs that start in those rows
    // are about to be overwritten. For a shelf at 40 with height 10, a glyph 14 high claims rows
    // 50 to 53.
    if (height > cache->maximum_character_height) {
        int32_t band_top = cache->y0 + cache->maximum_character_height;
        int32_t band_bottom = cache->y0 + height;
        while (cache->read_index != cache->write_index && cache->characters[cache->read_index].y0 >= band_top
            && cache->characters[cache->read_index].y0 < band_bottom) {
            evict_oldest(cache);
        }
        cache->maximum_character_height = height;
    }
    int16_t entry_index = cache->write_index;
    cache->characters[entry_index] = {character->character, font_of_character(character), cache->x0, cache->y0};
    const byte *pixels = font_character_pixels(character);
    for (int16_t y = 0; y < height; ++y) {
        byte *row = bitmap_address(cache->bitmap, cache->x0, int16_t(cache->y0 + y));
        const byte *source = pixels + int32_t(y) * character->bitmap_width;
        // Font pixels hold 255 for nothing and 0 for full ink, and the atlas holds the reverse. A
        // zeroed atlas is therefore empty. The source steps by the full bitmap width even if the
        // copy was cut narrower.
        for (int16_t x = 0; x < width; ++x) row[x] = byte(255 - source[x]);
    }
    character->hardware_character_index = entry_index;
    cache->x0 = int16_t(cache->x0 + width);
    cache->write_index = int16_t((cache->write_index + 1) & MAXIMUM_HARDWARE_CHARACTER_MASK);
    // Equal indexes mean an empty ring, so a full one must give up its oldest entry to keep one
    // slot free. The free slot's character is then set to 0 so that old contents there do not
    // match a glyph.
    if (cache->write_index == cache->read_index) evict_oldest(cache);
    cache->characters[cache->write_index].character = 0;
    // Marks the atlas as changed; hardware_font_changed reports this once and clears the flag.
    cache->bitmap->flags = int16_t(cache->bitmap->flags | _bitmap_changed_flag);
}

} // namespace

bitmap_data *initialize_hardware_font(int16_t font_index)
{
    dispose_hardware_font();
    // Zeroed memory gives an empty ring with the first shelf at the top. Glyphs may still carry
    // indexes from an earlier cache, but those do not match the cleared entries.
    hardware_font *cache = static_cast<hardware_font *>(calloc(1, sizeof(hardware_font)));
    bitmap_data *atlas = new_bitmap(HARDWARE_BITMAP_WIDTH, HARDWARE_BITMAP_HEIGHT, 0, _8bit_encoding, 0);
    if (!cache || !atlas) {
        free(cache);
        free(atlas);
        return nullptr;
    }
    zero_bitmap_pixels(atlas);
    cache->bitmap = atlas;
    cache->font_index = font_index;
    text_globals.global_hardware_font = cache;
    return atlas;
}

void dispose_hardware_font()
{
    hardware_font *cache = text_globals.global_hardware_font;
    if (!cache) return;
    free(cache->bitmap);
    free(cache);
    text_globals.global_hardware_font = nullptr;
}

// Hands out the atlas once for each set of changes: the flag is cleared here, so the caller has to
// use the new pixels now, and a second call returns null until another glyph is cached.
bitmap_data *hardware_font_changed()
{
    hardware_font *cache = text_globals.global_hardware_font;
    if (!cache || !(cache->bitmap->flags & _bitmap_changed_flag)) return nullptr;
    cache->bitmap->flags = int16_t(cache->bitmap->flags & ~_bitmap_changed_flag);
    return cache->bitmap;
}

// Gives the glyph's place in the atlas, caching it first if needed. Caching may overwrite older
// glyphs, so the position should be used before the next one is asked for. On failure both
// coordinates are 0.
void get_hardware_font_character_origin(const font_character *character, int16_t *x0, int16_t *y0)
{
    hardware_font *cache = text_globals.global_hardware_font;
    *x0 = *y0 = 0;
    if (!vesk_assert_true(cache)) return;
    // The glyph lives in its font's loaded block (or is the built-in space), so its cache slot is ours to set.
    font_character *glyph = const_cast<font_character *>(character);
    if (!hardware_character_valid(cache, glyph)) cache_hardware_character(cache, glyph);
    int16_t index = glyph->hardware_character_index;
    if (!vassert_true(index >= 0 && index < MAXIMUM_HARDWARE_CHARACTERS,
            "character->hardware_character_index>=0 && character->hardware_character_index<MAXIMUM_HARDWARE_CHARACTERS")) {
        return;
    }
    *x0 = cache->characters[index].x0;
    *y0 = cache->characters[index].y0;
}

const hardware_font *get_hardware_font()
{
    return text_globals.global_hardware_font;
}

// ---------- drawing

namespace {

const byte *table_level(const byte *table, int32_t level)
{
    // Each level of the table takes 1024 bytes, so level 3 starts at byte 3072.
    return table + (level << 10);
}

// Blends one clipped glyph into a 16- or 32-bit destination. The caller must already have kept the
// area inside the bitmap, since nothing is checked here. A negative constant_level means opaque
// text, for which coverage alone decides the blend.
template <typename pixel_type, typename blend_proc> void draw_glyph_rows(bitmap_data *destination, const byte *pixels,
    int16_t stride, int16_t x0, int16_t y0, int16_t width, int16_t height, pixel_type pel, const byte *table,
    int32_t constant_level, blend_proc blend)
{
    for (int16_t y = 0; y < height; ++y) {
        pixel_type *row = reinterpret_cast<pixel_type *>(bitmap_address(destination, x0, int16_t(y0 + y)));
        const byte *coverage = pixels + int32_t(y) * stride;
        for (int16_t x = 0; x < width; ++x) {
            byte c = coverage[x];
            if (c == 255) continue;
            if (constant_level < 0) {
                // Full ink is written directly. In between, the upper four bits of the coverage
                // choose the table, so a value of 128 uses level 8, and higher levels leave more
                // of the destination showing.
                row[x] = c == 0 ? pel : blend(table_level(table, c >> 4), pel, row[x]);
            } else {
                // Combines the text's transparency with the coverage by multiplying the two
                // opacities. At constant level 8, full ink gives 15 - ((7 * 15) >> 4) = 9, and a
                // faint edge with coverage level 12 gives 15 - ((7 * 3) >> 4) = 14.
                int32_t level = 15 - (((15 - constant_level) * (15 - (c >> 4))) >> 4);
                row[x] = blend(table_level(table, level), pel, row[x]);
            }
        }
    }
}

// Draws one run of bytes with the cursor on the baseline and moves the cursor by each glyph's
// advance. It neither wraps nor justifies; draw_string has done that before.
void _draw_string(bitmap_data *destination, point2d *cursor, const rectangle2d *bounds, const rectangle2d *clip,
    int16_t font_index, int16_t style, const rgb_color *color, const char *string, int16_t string_length,
    fixed_fraction transparency)
{
    rectangle2d visible = *bounds;
    if (visible.left < 0) visible.left = 0;
    if (visible.top < 0) visible.top = 0;
    if (visible.right > destination->width) visible.right = destination->width;
    if (visible.bottom > destination->height) visible.bottom = destination->height;
    if (clip) {
        if (clip->left > visible.left) visible.left = clip->left;
        if (clip->top > visible.top) visible.top = clip->top;
        if (clip->right < visible.right) visible.right = clip->right;
        if (clip->bottom < visible.bottom) visible.bottom = clip->bottom;
    }
    // An empty area does not end the call, because draw_string reports the final cursor to its
    // caller and the advances must still be added up.
    bool empty = visible.left >= visible.right || visible.top >= visible.bottom;

    int16_t mode;
    // The tables work in steps of 4096, and anything smaller would be level 0 after the shift by
    // 12, so it is drawn as opaque.
    bool transparent = transparency >= 4096;
    if (is_hardware_encoding(destination->encoding)) {
        mode = _draw_string_hardware_frame_buffer;
    } else {
        switch (destination->encoding) {
        case _16bit_555_encoding:
            mode = transparent ? _draw_string_transparency_16bit_555 : _draw_string_16bit_555;
            break;
        case _16bit_565_encoding:
            mode = transparent ? _draw_string_transparency_16bit_565 : _draw_string_16bit_565;
            break;
        case _32bit_encoding: mode = transparent ? _draw_string_transparency_32bit : _draw_string_32bit; break;
        case _8bit_encoding: mode = _draw_string_8bit; break;
        default: vhalt("encoding #%d cannot take text", destination->encoding); return;
        }
    }
    uint32_t pel = rgb_color_to_pixel(destination, color, transparency);
    if (destination->encoding == _32bit_encoding) pel &= 0x00FFFFFF;
    const byte *table = get_transparency_table(_transparency_normal);
    if (!table) return; // the tables are built when the collections start
    int32_t constant_level = transparent && mode != _draw_string_hardware_frame_buffer ? transparency >> 12 : NONE;

    int16_t index = 0;
    while (index < string_length) {
        int character = next_styled_character(string, &index, &style);
        // Mark-up at the end of a run makes next_styled_character read on into the following line.
        // The character it returns then lies beyond the run and must not be drawn here.
        if (index > string_length) break;
        const font_character *glyph = find_character(font_index, style, character);
        if (!glyph) continue;
        // The glyph's origin is subtracted because the cursor marks the baseline while the bitmap
        // is addressed from its top-left corner.
        int32_t left = cursor->x - glyph->bitmap_origin_x;
        int32_t top = cursor->y - glyph->bitmap_origin_y;
        cursor->x = int16_t(cursor->x + glyph->character_width);
        if (empty) continue;
        int32_t x0 = left > visible.left ? left : visible.left;
        int32_t y0 = top > visible.top ? top : visible.top;
        int32_t x1 = left + glyph->bitmap_width < visible.right ? left + glyph->bitmap_width : visible.right;
        int32_t y1 = top + glyph->bitmap_height < visible.bottom ? top + glyph->bitmap_height : visible.bottom;
        if (x0 >= x1 || y0 >= y1) continue;
        // What clipping took from the left and top must also be skipped in the glyph's pixels or
        // its atlas area. A glyph at -3 drawn from column 0 skips 3 columns.
        int16_t skipped_columns = int16_t(x0 - left), skipped_rows = int16_t(y0 - top);
        int16_t width = int16_t(x1 - x0), height = int16_t(y1 - y0);
        if (mode == _draw_string_hardware_frame_buffer) {
            int16_t atlas_x, atlas_y;
            get_hardware_font_character_origin(glyph, &atlas_x, &atlas_y);
            draw_character_to_hardware_frame_buffer(destination, glyph, pel, int16_t(x0), int16_t(y0),
                int16_t(atlas_x + skipped_columns), int16_t(atlas_y + skipped_rows), width, height);
            continue;
        }
        if (!vassert_true(y0 >= 0 && y0 <= destination->height, "y0>=0 && y0<=destination->height")
                || !vassert_true(x0 >= 0 && x0 + width <= destination->width, "x0>=0 && x0+width<=destination->width")) {
            continue;
        }
        const byte *pixels = font_character_pixels(glyph) + int32_t(skipped_rows) * glyph->bitmap_width
            + skipped_columns;
        int16_t stride = glyph->bitmap_width;
        switch (mode) {
        case _draw_string_8bit: {
            uint32_t k = 65535u - (transparency >> 8);
            for (int16_t y = 0; y < height; ++y) {
                byte *row = bitmap_address(destination, int16_t(x0), int16_t(y0 + y));
                const byte *coverage = pixels + int32_t(y) * stride;
                for (int16_t x = 0; x < width; ++x) {
                    byte value = byte(255 - ((k * uint32_t(255 - coverage[x])) >> 16));
                    // Low values are ink in an 8-bit destination, as in the font, so keeping the
                    // lower of the two lets overlapping glyphs join without erasing each other.
                    // The text colour plays no part here.
                    if (value < row[x]) row[x] = value;
                }
            }
            break;
        }
        case _draw_string_16bit_555:
        case _draw_string_transparency_16bit_555:
            draw_glyph_rows<uint16_t>(destination, pixels, stride, int16_t(x0), int16_t(y0), width, height,
                uint16_t(pel), table, constant_level, blend_555_pixel);
            break;
        case _draw_string_16bit_565:
        case _draw_string_transparency_16bit_565:
            draw_glyph_rows<uint16_t>(destination, pixels, stride, int16_t(x0), int16_t(y0), width, height,
                uint16_t(pel), table, constant_level, blend_565_pixel);
            break;
        default:
            draw_glyph_rows<uint32_t>(destination, pixels, stride, int16_t(x0), int16_t(y0), width, height, pel, table,
                constant_level, blend_32bit_pixel);
            break;
        }
    }
}

bool white_space_byte(int character)
{
    return character == ' ' || (character >= 9 && character <= 13);
}

// The text cut to fit one line of available width, ending in the truncation string; the text itself when it
// fits, when it cannot be cut, or when the result would pass 255 bytes.
const char *truncate_string(int16_t font_index, int16_t style, const char *string, int16_t available_width,
    char (&copy)[MAXIMUM_ADJUSTED_STRING_LENGTH])
{
    size_t length = strlen(string);
    char truncation[MAXIMUM_ADJUSTED_STRING_LENGTH];
    strlcpy(truncation, text_string(_string_index_truncation_string), sizeof(truncation));
    size_t truncation_length = strlen(truncation);
    // A carriage return at the end is put behind the truncation string too, so that the cut text
    // still ends its line as the full text would.
    if (length > 0 && string[length - 1] == '\r')
        strlcpy(truncation + truncation_length, "\r", sizeof(truncation) - truncation_length);
    if (length + strlen(truncation) > MAXIMUM_ADJUSTED_STRING_LENGTH - 1) return string;
    strlcpy(copy, string, sizeof(copy));
    const char *illegal = text_string(_string_index_illegal_truncation_characters);
    int16_t p = int16_t(length);
    for (;;) {
        // Nothing is left to cut, so the original text is used, even though it is too wide.
        if (p == 0) return string;
        if (string_width(font_index, style, copy) < available_width) return copy;
        int character = get_previous_character(copy, &p);
        if (white_space_byte(character)) {
            copy[p] = 0;
            continue;
        }
        // Characters that must not stand directly before the truncation string are removed along
        // with the one just cut. q is a trial position, so p moves only when the character really
        // is one of them.
        while (p > 0) {
            int16_t q = p;
            if (!character_in_pattern(get_previous_character(copy, &q), illegal)) break;
            p = q;
        }
        strlcpy(copy + p, truncation, sizeof(copy) - size_t(p));
    }
}

} // namespace

// Draws text line by line in bounds. origin, which may be null, is an offset from the normal
// starting point on entry and the offset of the pen after the last glyph on return, so a second
// call with the same bounds continues where the first stopped.
void draw_string(bitmap_data *destination, point2d *origin, const rectangle2d *bounds, const rectangle2d *clip,
    int16_t font_index, int16_t style, const rgb_color *text_color, const char *string, uint32_t flags,
    fixed_fraction transparency)
{
    const font_definition *font = font_record(font_index);
    if (!destination || !bounds || !string || !font) return;

    if (is_hardware_encoding(destination->encoding)) {
        hardware_font *global_hardware_font = text_globals.global_hardware_font;
        if (!vesk_assert_true(global_hardware_font)) return;
        hardware_font *cache = global_hardware_font;
        int16_t index = 0;
        for (;;) {
            int character = get_next_character(string, &index);
            if (character == 0) break;
            // Only plain glyphs of the cache's own font are brought in ahead of drawing. Those of
            // other fonts and styles are cached one at a time when _draw_string asks for their
            // origin.
            font_character *glyph = find_character(cache->font_index, int16_t(NONE), character);
            if (glyph && !hardware_character_valid(cache, glyph)) cache_hardware_character(cache, glyph);
        }
    }

    char truncated[MAXIMUM_ADJUSTED_STRING_LENGTH];
    const char *text = string;
    if (!(flags & _draw_string_wrap_flag)) {
        int16_t available = int16_t(bounds->right - bounds->left - font->leading_width);
        text = truncate_string(font_index, style, string, available, truncated);
    }

    int32_t line_spacing = font->ascending_height + font->descending_height + font->leading_height;
    int16_t start_x = int16_t(bounds->left + font->leading_width);
    int16_t first_baseline = flags & _draw_string_bottom_justified_flag
        ? int16_t(bounds->bottom - font->descending_height)
        : int16_t(bounds->top + font->ascending_height);
    point2d pen = {start_x, first_baseline};
    int16_t line_style = style;
    int32_t offset = 0;
    for (int32_t k = 0;; ++k) {
        int16_t x = start_x;
        // With bottom justification the first line is the lowest and later lines go upwards: from
        // a baseline of 100 with a spacing of 14 they follow at 86 and 72.
        int16_t y = flags & _draw_string_bottom_justified_flag ? int16_t(first_baseline - k * line_spacing)
                                                               : int16_t(first_baseline + k * line_spacing);
        if (origin) {
            // The horizontal offset applies to the first line only, as later lines start again at
            // the margin. The vertical offset moves all lines.
            if (k == 0) x = int16_t(x + origin->x);
            y = int16_t(y + origin->y);
        }
        wrap_string_result line;
        // The width is measured from x and not from the left edge, so a first line that continues
        // earlier text wraps sooner than the lines after it.
        wrap_string(text + offset, line_style, font_index, int16_t(bounds->right - x), flags, &line);
        uint32_t justification = flags & (_draw_string_center_horizontal_flag | _draw_string_right_justified_flag);
        if (justification == _draw_string_center_horizontal_flag) {
            int32_t room = bounds->right - bounds->left - line.line_width;
            // A line wider than the bounds is centred with its negative room rounded down: -5
            // gives -3, where plain division would give -2. If both justification flags are set,
            // neither this case nor the next applies and the line stays at the left.
            x = int16_t(bounds->left + (room >= 0 ? room / 2 : -((-room + 1) / 2)));
        } else if (justification == _draw_string_right_justified_flag) {
            x = int16_t(bounds->right - font->leading_width - line.line_width);
        }
        if (flags & _draw_string_center_vertical_flag) {
            int32_t room = bounds->bottom - bounds->top - font->ascending_height - font->descending_height;
            // This replaces the y worked out above, so the line number and the vertical offset of
            // origin no longer count.
            y = int16_t(bounds->top + font->ascending_height + (room >= 0 ? room / 2 : -((-room + 1) / 2)));
        }
        // The bytes of the line without the carriage return or zero byte that ended it.
        int16_t run_length = line.line_length;
        if (run_length > 0 && (text[offset + run_length - 1] == 0 || text[offset + run_length - 1] == '\r')) {
            run_length -= 1;
        }
        pen = {x, y};
        if (!(flags & _draw_string_prevent_partial_vertical_clipping_flag) || y < bounds->bottom) {
            if (flags & _draw_string_shadow_flag) {
                // The shadow goes first so that the text covers it. It has a pen of its own, which
                // leaves the text's pen unmoved, and shifted bounds, which keep its right and
                // bottom edges from being cut off. The caller's clip still applies to it
                // unshifted.
                point2d shadow_pen = {int16_t(x + DROP_SHADOW_OFFSET), int16_t(y + DROP_SHADOW_OFFSET)};
                rectangle2d shadow_bounds = {int16_t(bounds->top + DROP_SHADOW_OFFSET),
                    int16_t(bounds->left + DROP_SHADOW_OFFSET), int16_t(bounds->bottom + DROP_SHADOW_OFFSET),
                    int16_t(bounds->right + DROP_SHADOW_OFFSET)};
                _draw_string(destination, &shadow_pen, &shadow_bounds, clip, font_index, line_style, &black,
                    text + offset, run_length, transparency);
            }
            _draw_string(destination, &pen, bounds, clip, font_index, line_style, text_color, text + offset, run_length,
                transparency);
        } else {
            // The pen moves as if the skipped line had been drawn, so that origin still comes back
            // with the end of the text.
            pen.x = int16_t(pen.x + line.line_width);
        }
        line_style = line.style;
        // The length test ends the loop if a line consumes nothing, since offset would then stay
        // the same for good.
        if (line.state == _wrap_string_end_of_string || line.line_length <= 0) break;
        offset += line.line_length;
    }
    // Takes the starting point off again, making the result relative as it was on entry. A start_x
    // of 13 and a pen at 63 return 50.
    if (origin) *origin = {int16_t(pen.x - start_x), int16_t(pen.y - first_baseline)};
}

} // namespace vesk
