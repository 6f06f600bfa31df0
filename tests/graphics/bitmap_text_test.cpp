// bitmap_text_test.cpp: fonts and the text conventions, styled layout, drawing into bitmaps and the glyph cache, on
// fonts written by the content writer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_drawing.h"
#include "render/render_tables.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Checks the text code end to end. Each fixture writes these four sound fonts, the damaged ones
// and usually a conventions list into a scratch folder, opens them as tag files, and is torn down
// before the next one starts. Expected numbers come from the fonts' metrics: plain glyphs advance
// 10, bold ones 12, both 8 x 8. The fixture, the glyph cache and the record of hardware draws are
// shared global state, so a test sets up what it reads.
constexpr tag plain_tag = make_tag("tpln");
constexpr tag bold_tag = make_tag("tbld");
constexpr tag small_tag = make_tag("tsml");
constexpr tag big_tag = make_tag("tbig");

// Every printable code but the space, all ink; a duplicate 'z' that must lose to the first; one double-byte glyph.
content_font uniform_font(int16_t advance, int16_t size, char first, char last, tag bold)
{
    // The metrics are 8 above the baseline, 2 below it and 1 between lines, so a line is 10 high
    // and baselines are 11 apart. The bold tag goes in the second of the four style slots. They
    // stay the same whatever the glyph size, even for the 60-pixel font.
    content_font font = {8, 2, 1, {tag(NONE), bold, tag(NONE), tag(NONE)}, {}};
    for (int code = first; code <= last; ++code) {
        // Coverage 0 is full ink and 255 is bare paper, so a zeroed buffer gives a solid square.
        // The vertical origin equals the height, which stands the glyph on the baseline.
        font.glyphs.push_back(
            {uint16_t(code), advance, size, size, 0, size, std::vector<byte>(size_t(size * size), 0)});
    }
    // A double-byte code keeps its lead byte in the high half: bytes 0x82 0xA0 become 130 << 8 |
    // 160.
    font.glyphs.push_back(
        {uint16_t(130 << 8 | 160), advance, size, size, 0, size, std::vector<byte>(size_t(size * size), 0)});
    // The advance of 99 shows at once if a lookup picks this glyph instead of the first 'z', which
    // is 10 wide in the plain font. In a font whose range stops before 'z' this is the one that is
    // found.
    font.glyphs.push_back({uint16_t('z'), 99, size, size, 0, size, std::vector<byte>(size_t(size * size), 0)});
    return font;
}

void put_big_endian_32(std::vector<byte> &data, size_t offset, int32_t value)
{
    // The most significant byte goes first: i = 0 shifts by 24, i = 3 by 0. Going through uint32_t
    // keeps negative values well defined, so -4 is stored as FF FF FF FC.
    for (int i = 0; i < 4; ++i) data[offset + size_t(i)] = byte(uint32_t(value) >> (24 - 8 * i));
}
void put_big_endian_16(std::vector<byte> &data, size_t offset, int16_t value)
{
    data[offset] = byte(uint16_t(value) >> 8);
    data[offset + 1] = byte(value);
}

// One way to spoil a stored font. The damage is done in place on a sound image, and the subgroup
// is the tag under which the spoiled font is later asked for.
struct corruption {
    const char *what;
    tag subgroup;
    void (*damage)(std::vector<byte> &data);
    const char *logged; // beside "Data Corrupted"
};
// The offsets are those of the stored two-glyph font: glyph count at 12, block offset at 16, block
// size at 20, and glyph records from 64. In a record the advance is at +2, the width at +4 and the
// height at +6. The first record takes 26 bytes, so the second starts at 64 + 26. Giving that one
// a height of 5 makes it 16 + 2 * 5 = 26 bytes, ending at 52 in a block of 46.
const corruption corruptions[] = {
    {"the block runs past the tag", make_tag("bad0"),
        [](std::vector<byte> &d) { put_big_endian_32(d, 20, int32_t(d.size()) - 64 + 1); }, "outside its"},
    {"the block starts before the tag", make_tag("bad1"), [](std::vector<byte> &d) { put_big_endian_32(d, 16, -4); },
        "outside its"},
    {"one glyph more than the block holds", make_tag("bad2"), [](std::vector<byte> &d) { put_big_endian_32(d, 12, 3); },
        "exceeded buffer"},
    {"a glyph 1024 wide", make_tag("bad3"), [](std::vector<byte> &d) { put_big_endian_16(d, 64 + 4, 1024); },
        "has bad dimensions (#1024x#3)"},
    {"a negative advance", make_tag("bad4"), [](std::vector<byte> &d) { put_big_endian_16(d, 64 + 2, -1); },
        "looks bad"},
    {"a negative count", make_tag("bad5"), [](std::vector<byte> &d) { put_big_endian_32(d, 12, -1); },
        "#-1 characters"},
    {"the last glyph's pixels past the block", make_tag("bad6"),
        [](std::vector<byte> &d) { put_big_endian_16(d, 64 + 26 + 6, 5); },
        "character #1 [#26,#52) exceeded buffer [0,#46)"},
};

// Builds all the tags a fixture writes. A null language leaves out the conventions list
// altogether, which is how the fallback without a list is tested.
std::vector<content_tag> fixture_tags(const char *language)
{
    std::vector<content_tag> tags;
    content_font plain = uniform_font(10, 8, '!', '~', bold_tag);
    tags.push_back(make_font_tag(plain_tag, "plain", plain));
    tags.push_back(make_font_tag(bold_tag, "bold", uniform_font(12, 8, '!', '~', tag(NONE))));
    // The 3 x 3 glyph has 9 coverage bytes, an odd number, so the record after it is found only if
    // the pad byte is counted.
    content_font small = {3, 0, 0, {tag(NONE), tag(NONE), tag(NONE), tag(NONE)},
        {{'a', 3, 3, 3, 0, 3, std::vector<byte>(9, 0)}, {'b', 5, 2, 2, 0, 2, std::vector<byte>(4, 0)}}};
    tags.push_back(make_font_tag(small_tag, "small", small));
    tags.push_back(make_font_tag(big_tag, "big", uniform_font(60, 60, 'A', 'T', tag(NONE))));
    content_font two = {3, 0, 0, {tag(NONE), tag(NONE), tag(NONE), tag(NONE)},
        {{'a', 3, 3, 3, 0, 3, std::vector<byte>(9, 0)}, {'b', 2, 2, 2, 0, 2, std::vector<byte>(4, 0)}}};
    // Each row starts from a newly stored font, so one kind of damage never carries over into the
    // next.
    for (const corruption &row : corruptions) {
        std::vector<byte> data = stored_font(two);
        row.damage(data);
        tags.push_back(make_content_tag(FONT_DEFINITION_GROUP_TAG, row.subgroup, row.what, data));
    }
    if (language) {
        // The order matters because strings are looked up by index, and string 0 is the language
        // number as text. Of these strings only ",.;:!?)" holds the ')' that the wrapping test
        // expects not to begin a word.
        std::vector<std::string> strings = {language, "...", " ,;:", " -,.;:!?", "\x82\xa0", ",.;:!?)", "1"};
        tags.push_back(make_text_conventions_tag(strings));
    }
    return tags;
}

// A tag system holding the fixture fonts and, unless language is null, an 'in#1' whose string 0 is language.
class text_fixture {
public:
    // The scratch folder member is constructed before this body runs, so the relative "tags"
    // directory and the foundation files land inside it.
    explicit text_fixture(const char *language = "0")
    {
        test::started_log_path();
        mkdir("tags", 0755);
        // One list for each foundation tag file. Each tag names the file it belongs to, and the
        // writer takes the whole set at once.
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &content : fixture_tags(language))
            tags[size_t(content.foundation_tag_file_index)].push_back(content);
        opened_ = write_foundation_files(tags);
        tag_files_initialize();
        opened_ = opened_ && tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        // These three initializers run once per process, while the calls for a new map below run
        // for each fixture and are paired with the disposals in the destructor.
        static bool initialized = false;
        if (!initialized) {
            initialize_shapes();
            initialize_string_definitions();
            initialize_font_definitions();
            initialized = true;
        }
        initialize_string_definitions_for_new_map();
        initialize_font_definitions_for_new_map();
        // Asking for the fonts here loads them, so tests can use the indexes directly. A failed
        // load shows as NONE.
        plain = font_tag_to_font_index(plain_tag);
        bold = font_tag_to_font_index(bold_tag);
    }
    // The cache and the definitions go before the tag files are closed. The scratch folder is a
    // member, so it is removed only after this body has finished.
    ~text_fixture()
    {
        dispose_hardware_font();
        dispose_font_definitions_from_old_map();
        dispose_string_definitions_from_old_map();
        tag_files_close();
    }
    bool opened() const { return opened_; }
    int16_t plain = NONE, bold = NONE;

private:
    test::temporary_working_folder folder_;
    bool opened_ = false;
};

// ---------- conventions and fonts

TEST(bitmap_text_conventions, the_language_comes_from_string_zero_clamped)
{
    // The row with a null language builds a fixture without a conventions list and expects the
    // same language as the negative number does.
    struct row {
        const char *language;
        int16_t expected;
    };
    const row rows[] = {{"7", _language_korean_johab}, {"-2", _language_roman}, {"1", _language_japanese},
        {nullptr, _language_roman}};
    for (const row &r : rows) {
        text_fixture fixture(r.language);
        ASSERT_TRUE(fixture.opened());
        EXPECT_EQ(get_text_language(), r.expected) << (r.language ? r.language : "no list");
        EXPECT_STREQ(get_check_mark_string(), r.expected == _language_roman ? "\xC3" : "!");
    }
}

// The index moves on by the number of bytes taken, so starting from 0 it ends as the length of the
// first character. A '|' pairs with a letter only when the two form a known mark: "|b" takes 2
// bytes, "|x" takes 1.
TEST(bitmap_text_conventions, pairs_that_form_one_character_by_language)
{
    struct row {
        const char *language;
        const char *bytes;
        int16_t length; // of the first character
    };
    // The literal is split after \xC8 because a hex escape takes in every hex digit that follows,
    // and 'A' is one. The same lead byte counts differently by language: 0x82 0xA0 is two
    // characters under "0" and one under "1", and a second byte out of range, such as 0x7F, breaks
    // the pair.
    const row rows[] = {
        {"0", "|b", 2},
        {"0", "|B", 2},
        {"0", "|x", 1},
        {"0",
            "\xC8"
            "A",
            1},
        {"0", "\x82\xA0", 1},
        {"1", "\x82\xA0", 2},
        {"1", "\x82\x7F", 1},
        {"1", "|p", 2},
        {"2", "\xA1\xA1", 2},
        {"2", "\xA1\x40", 1},
    };
    for (const row &r : rows) {
        // The language is read from the tags, so each row needs its own fixture, destroyed at the
        // end of the pass before another opens its files.
        text_fixture fixture(r.language);
        int16_t index = 0;
        get_next_character(r.bytes, &index);
        EXPECT_EQ(index, r.length) << r.language << " " << r.bytes;
    }
    text_fixture japanese("1");
    // Index 2 is the 'x' just after the pair. Stepping back must land on 0 and not on the trail
    // byte at 1.
    int16_t index = 2;
    EXPECT_EQ(get_previous_character("\x82\xA0x", &index), 130 << 8 | 160);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(get_application_country_code(), 1);
}

TEST(bitmap_text_fonts, glyphs_metrics_and_style_fonts_load_as_written)
{
    test::temporary_working_folder outer;
    text_fixture fixture;
    ASSERT_NE(fixture.plain, NONE);
    ASSERT_NE(fixture.bold, NONE);
    const font_definition *font = get_font_definition(fixture.plain);
    EXPECT_EQ(font->leading_width, (8 + 2) / 5);
    EXPECT_EQ(font->style_font_indexes[_font_style_bold], fixture.bold);
    EXPECT_EQ(font->style_font_indexes[_font_style_italic], NONE);
    EXPECT_EQ(get_font_line_height(fixture.plain), 10);
    // No glyph 32: the built-in space advances 4; the first of two 'z' glyphs wins.
    EXPECT_EQ(string_width(fixture.plain, NONE, " "), 4);
    EXPECT_EQ(string_width(fixture.plain, NONE, "z"), 10);
    // A glyph fresh from its tag has no place in the cache yet.
    EXPECT_EQ(get_font_character(fixture.plain, NONE, 'a')->hardware_character_index, NONE);
    // A 3 x 3 glyph with its pad byte: the glyph after it is found whole.
    int16_t small = font_tag_to_font_index(small_tag);
    ASSERT_NE(small, NONE);
    EXPECT_EQ(sizeof_font_character(get_font_character(small, NONE, 'a')), 26);
    EXPECT_EQ(get_font_character(small, NONE, 'b')->character_width, 5);
    // Records of 16 bytes plus coverage, padded to an even size: 16 + 9 + 1 = 26 and 16 + 4 = 20.
    EXPECT_EQ(get_font_definition(small)->characters_size, 26 + 20);

    // The change is added to the leading, 1 + 2 = 3, and reaches the bold style font as well, so
    // lines of mixed styles keep one spacing.
    adjust_font_line_height(fixture.plain, 2);
    EXPECT_EQ(get_font_definition(fixture.plain)->leading_height, 3);
    EXPECT_EQ(get_font_definition(fixture.bold)->leading_height, 3);
}

TEST(bitmap_text_fonts, damaged_fonts_are_refused_without_reading_outside_their_block)
{
    text_fixture fixture;
    for (const corruption &row : corruptions) {
        // A new capture for each row, so that a message logged for an earlier font cannot satisfy
        // this row's checks.
        test::log_capture log;
        EXPECT_EQ(font_tag_to_font_index(row.subgroup), NONE) << row.what;
        EXPECT_TRUE(log.contains(row.logged)) << row.what << "\n" << log.text();
        EXPECT_TRUE(log.contains("Data Corrupted")) << row.what;
    }
    // The sound fonts still load beside them.
    EXPECT_NE(font_tag_to_font_index(small_tag), NONE);
}

// Loads the definition and its glyph block by hand first, then asks for the font in the usual way.
// The same index must come back, and both glyph records must read correctly from the block already
// in memory.
TEST(bitmap_text_fonts, a_block_read_ahead_by_the_preloading_hook_is_the_one_walked)
{
    text_fixture fixture;
    int16_t index = load_definition_from_tag(&font_definitions, small_tag, true, NONE, true);
    ASSERT_NE(index, NONE);
    int32_t tag_index = tag_file_open(FONT_DEFINITION_GROUP_TAG, small_tag);
    ASSERT_TRUE(load_font_character_data(tag_index, try_and_get_definition(&font_definitions, index), true));
    ASSERT_EQ(font_tag_to_font_index(small_tag), index);
    EXPECT_EQ(get_font_character(index, NONE, 'b')->character_width, 5);
    EXPECT_EQ(sizeof_font_character(get_font_character(index, NONE, 'a')), 26);
}

TEST(bitmap_text_fonts, the_writers_face_holds_its_special_glyphs)
{
    content_font face = content_face(1, _content_face_plain);
    bool check = false, cursor = false, double_byte = false, space = false, bullet = false;
    for (const content_glyph &glyph : face.glyphs) {
        check |= glyph.character == FONT_CHECK_MARK_CHARACTER_CODE;
        bullet |= glyph.character == 0xA5; // the mission objectives' and unvisited levels' mark
        cursor |= glyph.character == FONT_CURSOR_CHARACTER_CODE;
        double_byte |= glyph.character == (130 << 8 | 160);
        if (glyph.character == 'A') {
            space = true;
            EXPECT_EQ(glyph.character_width, 4);
            bool edge = false, ink = false;
            // Coverage strictly between 0 and 255 is a softened edge, and 0 is solid ink. The
            // glyph must have both.
            for (byte c : glyph.coverage) {
                edge |= c > 0 && c < 255;
                ink |= c == 0;
            }
            EXPECT_TRUE(edge && ink);
        }
    }
    EXPECT_TRUE(check && cursor && double_byte && space && bullet);
    // 95 is the number of codes from 32 to 126. The other four are the check mark, the cursor, the
    // double-byte glyph and 0xA5.
    EXPECT_EQ(face.glyphs.size(), size_t(95 + 4));
    EXPECT_EQ(content_face(2, _content_face_bold).glyphs[33].character_width, 9);
}

// ---------- layout

TEST(bitmap_text_layout, widths_follow_the_style_mark_up)
{
    text_fixture fixture;
    int16_t plain = fixture.plain;
    EXPECT_EQ(string_width(plain, NONE, "|bHello|p"), 5 * 12);
    EXPECT_EQ(compute_style_at_end_of_string("|bHello|p", NONE), NONE);
    EXPECT_EQ(compute_style_at_end_of_string("|bHi", NONE), _font_style_bold);
    EXPECT_EQ(compute_style_at_end_of_string("|bH\r|ii", NONE), _font_style_italic);
    EXPECT_EQ(string_width(plain, NONE, "a|cb"), 20);
    // The plain width stops at the first carriage return, giving "ab". The multiline version takes
    // the widest line, "abc", and the trailing returns add nothing to the line count.
    EXPECT_EQ(string_width(plain, NONE, "ab\rabc"), 20);
    int16_t lines = 0;
    EXPECT_EQ(string_width_multiline(plain, NONE, "ab\rabc\r\r", &lines), 30);
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(character_in_pattern('x', "abx"));
    // In the pattern "|b" is read as a single mark, so a lone '|' is not found in it.
    EXPECT_FALSE(character_in_pattern('|', "a|b"));
}

TEST(bitmap_text_layout, wrap_string_cases)
{
    text_fixture fixture;
    struct row {
        const char *what;
        const char *text;
        int16_t width;
        uint32_t flags;
        int16_t state, length, line_width;
    };
    // Glyphs advance 10 and the blank 4. "hello world" at 80 passes the limit at 'r' (54 + 30 =
    // 84), so the line goes back to the blank: 6 bytes, 54 wide. With no blank to go back to, the
    // length takes in the first glyph that does not fit, but the width does not: 4 bytes and 30 at
    // a limit of 35. In "abcd )efgh" the blank before ')' is no break, so the line runs on to 'f',
    // 8 bytes and 64 wide. At the end of the string the length also counts the terminator.
    const row rows[] = {
        {"breaks after the blank", "hello world", 80, _draw_string_wrap_flag, _wrap_string_end_of_line, 6, 54},
        {"a long word ends after its first glyph that does not fit", "abcdefghij", 35, _draw_string_wrap_flag,
            _wrap_string_end_of_line, 4, 30},
        {"no wrap flag never ends early", "abcdefghij", 35, 0, _wrap_string_end_of_string, 11, 30},
        {"a three-letter word", "abc", 100, _draw_string_wrap_flag, _wrap_string_end_of_string, 4, 30},
        {"no break before a character that cannot begin a word", "abcd )efgh", 65, _draw_string_wrap_flag,
            _wrap_string_end_of_line, 8, 64},
        {"the same text breaks at its blank without it", "abcd xefgh", 65, _draw_string_wrap_flag,
            _wrap_string_end_of_line, 5, 44},
        {"a carriage return ends the line", "ab\rcd", 100, _draw_string_wrap_flag, _wrap_string_end_of_line, 3, 20},
    };
    for (const row &r : rows) {
        wrap_string_result result;
        wrap_string(r.text, NONE, fixture.plain, r.width, r.flags, &result);
        EXPECT_EQ(result.state, r.state) << r.what;
        EXPECT_EQ(result.line_length, r.length) << r.what;
        EXPECT_EQ(result.line_width, r.line_width) << r.what;
    }
}

TEST(bitmap_text_layout, wrap_points_heights_and_clicks)
{
    text_fixture fixture;
    int16_t plain = fixture.plain;
    // The end goes in as the length of the text and comes back as the wrap point. True means no
    // wrap was needed and leaves it alone.
    int16_t end = 3;
    EXPECT_TRUE(find_string_wrap_point(plain, NONE, "abc", 100, 0, &end));
    EXPECT_EQ(end, 3);
    end = 11;
    EXPECT_FALSE(find_string_wrap_point(plain, NONE, "hello world", 80, 0, &end));
    // The wrap point is the blank itself at byte 5, whereas wrap_string reports a length of 6 that
    // includes it.
    EXPECT_EQ(end, 5);
    // 300 glyphs are 3000 pixels wide, far past 80, and still the call reports no wrap and keeps
    // the end as given.
    std::string long_text(300, 'a');
    end = 300;
    EXPECT_TRUE(find_string_wrap_point(plain, NONE, long_text.c_str(), 80, 0, &end));
    EXPECT_EQ(end, 300);
    // Two wrapped lines of 10. The leading between them is not counted in the height.
    EXPECT_EQ(get_string_height("hello world", plain, NONE, 80, nullptr), 2 * 10);

    struct click {
        int16_t x, index;
    };
    // A click goes to the nearest gap between glyphs: 3 is short of the middle of the first glyph
    // and gives 0, 7 is past it and gives 1. Beyond the text it stays at the end.
    for (click c : {click{3, 0}, click{7, 1}, click{20, 2}, click{25, 2}}) {
        int16_t index = 2;
        EXPECT_TRUE(find_string_click_point(plain, NONE, "ab", c.x, &index));
        EXPECT_EQ(index, c.index) << "x " << c.x;
    }
    // The second wrapped line of "hello world" starts at byte 6; a click 12 pixels into it is after its first glyph.
    int16_t index = 11;
    EXPECT_TRUE(find_string_click_point_wrapped(plain, NONE, "hello world", 80, 12, 12, &index));
    EXPECT_EQ(index, 7);
    // Two lines end at 20, so a click at height 40 hits no line.
    EXPECT_FALSE(find_string_click_point_wrapped(plain, NONE, "hello world", 80, 12, 40, &index));
}

TEST(bitmap_text_layout, fuzzy_prefixes)
{
    text_fixture fixture;
    struct row {
        const char *test_string, *text;
        bool expected;
    };
    // The first string is the one searched and the second the prefix. Case, leading blanks on
    // either side and style marks are ignored, and an empty prefix matches. A high byte such as
    // 0xC9 is a real character and is not skipped.
    const row rows[] = {
        {"  Hello world", "hELLO", true},
        {"ab", "abc", false},
        {"ab", "", true},
        {"|bab", "ab", true},
        {"\xC9"
         "ab",
            "ab", false},
        {" ab", "  ab", true},
        {"ab", "ax", false},
    };
    for (const row &r : rows) EXPECT_EQ(string_starts_with_fuzzy(r.test_string, r.text), r.expected) << r.test_string;
}

// ---------- drawing

bitmap_data *filled_bitmap(int16_t encoding, uint32_t pixel)
{
    bitmap_data *bitmap = new_bitmap(120, 40, 0, encoding, 0);
    for (int16_t y = 0; y < bitmap->height; ++y) {
        for (int16_t x = 0; x < bitmap->width; ++x) {
            byte *at = bitmap_address(bitmap, x, y);
            if (encoding == _32bit_encoding) {
                memcpy(at, &pixel, 4);
            } else {
                uint16_t value = uint16_t(pixel);
                memcpy(at, &value, 2);
            }
        }
    }
    return bitmap;
}

// Reads a raw pixel back, widening 16-bit values so one return type serves both sizes. The value
// is not converted between encodings.
uint32_t pixel_at(const bitmap_data *bitmap, int16_t x, int16_t y)
{
    const byte *at = bitmap_address(bitmap, x, y);
    if (bitmap->encoding == _32bit_encoding) {
        uint32_t value;
        memcpy(&value, at, 4);
        return value;
    }
    uint16_t value;
    memcpy(&value, at, 2);
    return value;
}

TEST(bitmap_text_drawing, full_ink_writes_the_colours_own_pixel)
{
    text_fixture fixture;
    const rgb_color colour = {0xF000, 0x8000, 0x2000, 0};
    for (int16_t encoding : {_16bit_565_encoding, _32bit_encoding, _16bit_555_encoding}) {
        bitmap_data *bitmap = filled_bitmap(encoding, 0);
        // The sides are in the order top, left, bottom, right: 40 high and 120 wide.
        rectangle2d bounds = {0, 0, 40, 120};
        draw_string(bitmap, nullptr, &bounds, nullptr, fixture.plain, NONE, &colour, "a", 0, 0);
        uint32_t pel = rgb_color_to_pixel(bitmap, &colour, 0);
        // Text drawn into a 32-bit bitmap leaves the top byte zero, so that byte is removed from
        // the expected pixel before comparing.
        if (encoding == _32bit_encoding) pel &= 0x00FFFFFF;
        // leading_width 2, glyph 8 x 8 standing on the baseline at 8.
        EXPECT_EQ(pixel_at(bitmap, 2, 0), pel) << encoding;
        EXPECT_EQ(pixel_at(bitmap, 9, 7), pel) << encoding;
        EXPECT_EQ(pixel_at(bitmap, 1, 0), 0u) << encoding;
        EXPECT_EQ(pixel_at(bitmap, 10, 0), 0u) << encoding;
        EXPECT_EQ(pixel_at(bitmap, 2, 8), 0u) << encoding;
        free(bitmap);
    }
}

TEST(bitmap_text_drawing, truncation_cases)
{
    text_fixture fixture;
    struct row {
        const char *what;
        std::string text;
        int16_t pen_x, pen_y;
    };
    // Bounds 64 wide leave 62: "abc..." is 60.
    const row rows[] = {
        {"cut one character at a time", "abcdefghij", 60, 0},
        {"a cut on a blank drops it and fits", "abcdef ", 60, 0},
        {"a blank before the cut goes with it", "ab cdefgh", 50, 0},
        {"a trailing carriage return survives", "abcdefghij\r", 0, 11},
        {"a text that fits is untouched", "abcd", 40, 0},
        {"a 300-byte text is not cut", std::string(300, 'a'), 3000, 0},
    };
    for (const row &r : rows) {
        bitmap_data *bitmap = filled_bitmap(_32bit_encoding, 0);
        rectangle2d bounds = {0, 0, 40, 64};
        point2d origin = {0, 0};
        // The origin is also an output: it comes back as the pen position after the text, without
        // the leading width, which is how the cut is seen here.
        draw_string(bitmap, &origin, &bounds, nullptr, fixture.plain, NONE, &white, r.text.c_str(), 0, 0);
        EXPECT_EQ(origin.x, r.pen_x) << r.what;
        EXPECT_EQ(origin.y, r.pen_y) << r.what;
        free(bitmap);
    }
}

TEST(bitmap_text_drawing, wrapped_lines_shadows_and_justification)
{
    text_fixture fixture;
    bitmap_data *bitmap = filled_bitmap(_32bit_encoding, 0);
    rectangle2d bounds = {0, 0, 40, 64};
    point2d origin = {0, 0};
    draw_string(bitmap, &origin, &bounds, nullptr, fixture.plain, NONE, &white, "abcd efgh", _draw_string_wrap_flag, 0);
    uint32_t ink = rgb_color_to_pixel(bitmap, &white, 0) & 0x00FFFFFF;
    // Lines start at bounds left + leading_width; baselines 8 + 2 + 1 apart.
    EXPECT_EQ(pixel_at(bitmap, 2, 11), ink);
    EXPECT_EQ(pixel_at(bitmap, 2, 9), 0u);
    EXPECT_EQ(pixel_at(bitmap, 1, 11), 0u);
    EXPECT_EQ(origin.y, 11);
    EXPECT_EQ(origin.x, 40);
    free(bitmap);

    // A grey background, because a black shadow would not show on a zeroed bitmap.
    bitmap = filled_bitmap(_32bit_encoding, 0x00808080);
    draw_string(bitmap, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "a", _draw_string_shadow_flag, 0);
    EXPECT_EQ(pixel_at(bitmap, 10, 8), 0u); // the shadow alone, one pixel right and down
    EXPECT_EQ(pixel_at(bitmap, 5, 5), ink); // the text is drawn over it
    EXPECT_EQ(pixel_at(bitmap, 11, 8), 0x00808080u);
    free(bitmap);

    bitmap_data *left = filled_bitmap(_32bit_encoding, 0);
    bitmap_data *both = filled_bitmap(_32bit_encoding, 0);
    bitmap_data *right = filled_bitmap(_32bit_encoding, 0);
    draw_string(left, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "ab", 0, 0);
    // Centre and right together must come out as left, pixel for pixel.
    draw_string(both, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "ab",
        _draw_string_center_horizontal_flag | _draw_string_right_justified_flag, 0);
    draw_string(right, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "ab", _draw_string_right_justified_flag,
        0);
    // Comparing from the first row address relies on the rows lying one after another in memory.
    size_t bytes = size_t(left->bytes_per_row) * size_t(left->height);
    EXPECT_EQ(memcmp(left->row_addresses[0], both->row_addresses[0], bytes), 0);
    // "ab" is 20 wide and ends at 64 - 2 = 62, so its first column is 42 and column 41 stays
    // blank.
    EXPECT_EQ(pixel_at(right, 64 - 2 - 20, 0), ink);
    EXPECT_EQ(pixel_at(right, 64 - 2 - 21, 0), 0u);
    free(left);
    free(both);
    free(right);
}

TEST(bitmap_text_drawing, transparent_and_mask_modes)
{
    text_fixture fixture;
    // An 8-bit destination collects the smaller value; full ink at no transparency leaves 1.
    bitmap_data *mask = new_bitmap(40, 20, 0, _8bit_encoding, 0);
    memset(mask->row_addresses[0], 255, size_t(mask->bytes_per_row) * 20);
    rectangle2d bounds = {0, 0, 20, 40};
    draw_string(mask, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "a", 0, 0);
    EXPECT_EQ(*bitmap_address(mask, 2, 0), 1);
    EXPECT_EQ(*bitmap_address(mask, 1, 0), 255);
    free(mask);
    // Transparency 8/16 over full ink blends at level 15 - ((15 - 8) * 15 >> 4) = 9 of the normal table.
    bitmap_data *bitmap = filled_bitmap(_16bit_565_encoding, 0x1234);
    draw_string(bitmap, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "a", 0, 0x8000);
    std::vector<byte> table(TRANSPARENCY_TABLE_SIZE);
    build_transparency_table(_transparency_normal, table.data());
    uint16_t pel = uint16_t(rgb_color_to_pixel(bitmap, &white, 0));
    // Each level of the table takes 1024 bytes, hence the shift by 10. The check after it makes
    // sure the blend really changed the pixel.
    EXPECT_EQ(pixel_at(bitmap, 2, 0), blend_565_pixel(table.data() + (9 << 10), pel, 0x1234));
    EXPECT_NE(pixel_at(bitmap, 2, 0), 0x1234u);
    EXPECT_EQ(pixel_at(bitmap, 1, 0), 0x1234u);
    free(bitmap);
}

// ---------- the glyph cache

bitmap_data hardware_destination()
{
    bitmap_data destination = {};
    destination.width = 640;
    destination.height = 480;
    destination.encoding = _opengl_frame_buffer_encoding;
    destination.flags = _no_row_address_table_flag;
    destination.logical_bit_depth = -1;
    return destination;
}

TEST(bitmap_text_glyph_cache, a_string_drawn_twice_caches_each_glyph_once)
{
    text_fixture fixture;
    ASSERT_NE(initialize_hardware_font(fixture.plain), nullptr);
    // The record of draws outlives a fixture, so it is cleared before the calls are counted.
    reset_hardware_character_drawing();
    bitmap_data destination = hardware_destination();
    rectangle2d bounds = {0, 0, 40, 200};
    draw_string(&destination, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "abab", 0, 0);
    EXPECT_EQ(get_hardware_font()->write_index, 2);
    // The first query reports the new glyphs and clears the mark, so the second returns null. The
    // second string adds no glyph and must not set it again.
    ASSERT_NE(hardware_font_changed(), nullptr);
    EXPECT_EQ(hardware_font_changed(), nullptr);
    draw_string(&destination, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "abab", 0, 0);
    EXPECT_EQ(get_hardware_font()->write_index, 2);
    EXPECT_EQ(hardware_font_changed(), nullptr);
    const hardware_character_drawing *drawn = get_hardware_character_drawing();
    // Two strings of four glyphs. The record describes the last one, a 'b' that follows three
    // advances of 10 from the leading width of 2.
    EXPECT_EQ(drawn->call_count, 8);
    EXPECT_EQ(drawn->character, get_font_character(fixture.plain, NONE, 'b'));
    EXPECT_EQ(drawn->x0, 2 + 30);
    EXPECT_EQ(drawn->x, 8); // 'b' was cached second, beside 'a'
    EXPECT_EQ(drawn->width, 8);
    EXPECT_EQ(drawn->color >> 24, 0xFFu);
    // The atlas holds the complement of the coverage: full ink is 255.
    EXPECT_EQ(*bitmap_address(get_hardware_font()->bitmap, 0, 0), 255);
    // 'a' fills columns 0 to 7 and 'b' 8 to 15, so column 16 is still empty.
    EXPECT_EQ(*bitmap_address(get_hardware_font()->bitmap, 16, 0), 0);
}

TEST(bitmap_text_glyph_cache, a_full_atlas_starts_over_at_the_top_shelf)
{
    text_fixture fixture;
    test::log_capture log;
    int16_t big = font_tag_to_font_index(big_tag);
    ASSERT_NE(big, NONE) << log.text();
    ASSERT_NE(initialize_hardware_font(big), nullptr);
    int16_t x0, y0;
    // Sixty-pixel glyphs: four shelves of four fill the atlas.
    for (char c = 'A'; c <= 'P'; ++c) get_hardware_font_character_origin(get_font_character(big, NONE, c), &x0, &y0);
    // The outputs hold the last glyph, 'P', in the fourth place of the fourth shelf: 3 * 60 both
    // ways.
    EXPECT_EQ(x0, 180);
    EXPECT_EQ(y0, 180);
    // 'Q' finds no room and takes the top shelf again. That drops the four glyphs there, 'A' to
    // 'D', while the lower shelves stay valid.
    get_hardware_font_character_origin(get_font_character(big, NONE, 'Q'), &x0, &y0);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    const hardware_font *cache = get_hardware_font();
    for (char c = 'A'; c <= 'D'; ++c) {
        // The dropped glyphs still hold their old entry index. What marks them as gone is the
        // cleared character in the entry.
        int16_t slot = get_font_character(big, NONE, c)->hardware_character_index;
        EXPECT_EQ(cache->characters[slot].character, 0) << c;
    }
    int16_t e_slot = get_font_character(big, NONE, 'E')->hardware_character_index;
    EXPECT_EQ(cache->characters[e_slot].character, 'E');
    int16_t written = cache->write_index;
    // 'A' has to be cached anew and lands beside 'Q'. 'E' on the second shelf is still found, so
    // it adds no entry.
    get_hardware_font_character_origin(get_font_character(big, NONE, 'A'), &x0, &y0);
    EXPECT_EQ(cache->write_index, written + 1);
    EXPECT_EQ(x0, 60);
    EXPECT_EQ(y0, 0);
    get_hardware_font_character_origin(get_font_character(big, NONE, 'E'), &x0, &y0);
    EXPECT_EQ(cache->write_index, written + 1);
    EXPECT_EQ(y0, 60);
}

TEST(bitmap_text_glyph_cache, plain_and_bold_of_one_code_never_share_an_entry)
{
    text_fixture fixture;
    ASSERT_NE(initialize_hardware_font(fixture.plain), nullptr);
    const font_character *plain_a = get_font_character(fixture.plain, NONE, 'a');
    const font_character *bold_a = get_font_character(fixture.plain, _font_style_bold, 'a');
    ASSERT_NE(plain_a, bold_a);
    int16_t x0, y0;
    get_hardware_font_character_origin(plain_a, &x0, &y0);
    // The bold glyph left pointing at the plain glyph's entry, as after the ring came round.
    const_cast<font_character *>(bold_a)->hardware_character_index = plain_a->hardware_character_index;
    get_hardware_font_character_origin(bold_a, &x0, &y0);
    EXPECT_EQ(get_hardware_font()->write_index, 2);
    EXPECT_NE(bold_a->hardware_character_index, plain_a->hardware_character_index);
    get_hardware_font_character_origin(plain_a, &x0, &y0);
    EXPECT_EQ(get_hardware_font()->write_index, 2);
    EXPECT_EQ(x0, 0);
}

TEST(bitmap_text_glyph_cache, a_hardware_destination_without_a_cache_draws_nothing)
{
    // No hardware font is set up here, and the destructor of any earlier fixture has disposed of
    // its own. The draw must log the absence and record no calls.
    text_fixture fixture;
    reset_hardware_character_drawing();
    bitmap_data destination = hardware_destination();
    rectangle2d bounds = {0, 0, 40, 200};
    test::log_capture log;
    draw_string(&destination, nullptr, &bounds, nullptr, fixture.plain, NONE, &white, "ab", 0, 0);
    EXPECT_EQ(get_hardware_character_drawing()->call_count, 0);
    EXPECT_TRUE(log.contains("global_hardware_font"));
}

} // namespace
} // namespace vesk
