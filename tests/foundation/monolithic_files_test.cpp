// monolithic_files_test.cpp: monolithic tag files: the writer's bytes and checksums, every rejection on reading,
// and which groups each kind of source may provide.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/errors.h"
#include "foundation/monolithic_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::read_file;
using test::temporary_working_folder;
using test::write_file;

// Written out bit by bit, so that the checks do not share the register's table.
uint32_t independent_crc32(const std::string &bytes)
{
    // The register starts with all bits set and is returned without the final inversion of the
    // common CRC-32. That is why empty input gives 0xFFFFFFFF and "123456789" gives 0x340BC6D9,
    // the complement of the well-known check value 0xCBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    // Reading as unsigned char matters: a negative char would be sign-extended and flip the upper
    // 24 bits of the register.
    for (unsigned char next : bytes) {
        crc ^= next;
        // Bits go through lowest first, so the register shifts right and the polynomial is in its
        // reflected form.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

uint32_t get_big_endian_32(const std::string &bytes, size_t offset)
{
    // The uint8_t casts keep bytes from 0x80 up from being sign-extended into the higher ones. The
    // bytes 00 00 01 7A give 378.
    return uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16
        | uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint32_t(uint8_t(bytes[offset + 3]));
}

// Overwrites four bytes in place, highest first, so 378 becomes 00 00 01 7A. The string never
// grows, so the field must already lie inside it.
void put_big_endian_32(std::string &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = char(value >> (24 - 8 * i));
}

void put_big_endian_16(std::string &bytes, size_t offset, uint16_t value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value);
}

// Field offsets in the stored records.
constexpr size_t HEADER_NAME = 4, HEADER_URL = 36, HEADER_ENTRY_POINT_COUNT = 100, HEADER_TAG_COUNT = 102,
                 HEADER_CHECKSUM = 104, HEADER_SIZE = 112, HEADER_HEADER_CHECKSUM = 116, HEADER_SIGNATURE = 124;
// These count from the start of one record, not of the file, so the record's own position has to
// be added. A tag header is 64 bytes long and an entry point 112, after a file header of 128.
constexpr size_t TAG_NAME = 4, TAG_OFFSET = 44, TAG_SIZE = 48, TAG_SIGNATURE = 60;
constexpr size_t ENTRY_POINT_NAME = 16, ENTRY_POINT_PRINTED_NAME = 48;

// The string's terminator is not copied, so "four" becomes a tag of exactly 4 bytes.
std::vector<byte> bytes_of(const std::string &text)
{
    return std::vector<byte>(text.begin(), text.end());
}

std::vector<byte> patterned_bytes(size_t count)
{
    std::vector<byte> data(count);
    // The term i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern as it goes,
    // so byte 0 is 0 and byte 256 is 1. Data copied from a wrong offset is then unlikely to match.
    for (size_t i = 0; i < count; ++i) data[i] = byte(i * 7 + i / 251);
    return data;
}

content_monolithic_file contents_of(int16_t type, std::vector<content_tag> tags,
    std::vector<content_entry_point> entry_points = {})
{
    // Fields that are not arguments start out zero or empty; a test that needs a version, flags or
    // a URL sets them on the result.
    content_monolithic_file contents = {};
    contents.type = type;
    contents.tags = std::move(tags);
    contents.entry_points = std::move(entry_points);
    return contents;
}

// The working folder is a fresh one with "tags" in it; fixtures are written there by the content writer.
struct monolithic_files : ::testing::Test {
    temporary_working_folder folder;
    test::log_capture log;

    void SetUp() override
    {
        std::filesystem::create_directory("tags");
        // The pending error code outlives a single test, so it is cleared before and after each
        // one; otherwise a refusal in one test would show up in the next one's checks.
        reset_error_state();
    }
    void TearDown() override { reset_error_state(); }

    static std::string path_of(const std::string &name) { return "tags/" + name; }

    static void write_fixture(const std::string &name, const content_monolithic_file &contents)
    {
        file_reference file = content_file_reference("tags", name.c_str());
        // A failed ASSERT returns only from this function, and the calling test carries on. It
        // also requires the function to return void.
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    }

    // A small valid file: one entry point, two tags, the last ending at the end of the file.
    static content_monolithic_file small_contents()
    {
        return contents_of(_tag_file_type_plugin,
            {make_content_tag(STRING_LIST_GROUP_TAG, make_tag("str1"), "strings", bytes_of("four")),
                make_content_tag(MESH_GROUP_TAG, make_tag("m001"), "map", bytes_of("sixsix"))},
            {{make_tag("m001"), "01 map", "The Map", 0}});
    }
};

// Opens a file for the length of a scope. The destructor closes it only if opening worked, because
// a refused file has already been closed by open_monolithic_file. The header is meaningful only
// while opened is true.
struct opened_file {
    file_reference reference;
    tag_file_header header;
    bool opened;
    opened_file(const std::string &name) : reference(content_file_reference("tags", name.c_str()))
    {
        opened = open_monolithic_file(&reference, &header);
    }
    ~opened_file()
    {
        if (opened) file_close(&reference);
    }
};

TEST(monolithic_file_blocks, lie_back_to_back_after_the_header)
{
    // Two entry points of 112 bytes make 224 and three tag headers of 64 make 192, so the blocks
    // start at 128, 352 and 544. The tag data takes what is left of the 1000 bytes, 456.
    tag_file_header header = {};
    header.entry_point_count = 2;
    header.tag_count = 3;
    header.size = 1000;
    struct {
        int16_t block;
        int32_t offset, size;
    } const cases[] = {
        {_tag_file_block_header, 0, 128},
        {_tag_file_block_entry_points, 128, 224},
        {_tag_file_block_tag_headers, 352, 192},
        {_tag_file_block_tag_data, 544, 456},
    };
    for (const auto &row : cases) {
        int32_t offset = -1, size = -1;
        tag_file_block_size_and_offset(&header, row.block, &offset, &size);
        EXPECT_EQ(offset, row.offset) << row.block;
        EXPECT_EQ(size, row.size) << row.block;
    }

    test::log_capture log;
    int32_t offset = -1, size = -1;
    // The number one past the last block is out of range: the call logs a halt but still returns,
    // with offset and size both set to 0.
    tag_file_block_size_and_offset(&header, NUMBER_OF_TAG_FILE_BLOCKS, &offset, &size);
    EXPECT_TRUE(log.contains("halt")) << log.text();
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 0);
}

struct source_reader {
    file_reference *source;
    const tag_header *headers;
};

// Callback through which write_monolithic_file fetches tag data piece by piece. The offset it gets
// counts from the start of the tag's data, so the tag's own offset in the source file is added.
// The source must stay open until the write is done.
bool read_from_source(void *user_data, int32_t tag_position, int32_t offset, int32_t size, void *buffer)
{
    source_reader *reader = static_cast<source_reader *>(user_data);
    EXPECT_LE(size, BUILD_MONOLITHIC_FILE_BUFFER_SIZE);
    return file_read_from_position(reader->source, reader->headers[tag_position].offset + offset, size, buffer);
}

TEST_F(monolithic_files, a_file_read_back_and_written_again_gives_the_same_bytes)
{
    content_monolithic_file contents = contents_of(_tag_file_type_plugin,
        {make_content_tag(FONT_GROUP_TAG, make_tag("fnt1"), "small font", bytes_of("abc")),
            make_content_tag(STRING_LIST_GROUP_TAG, make_tag("empt"), "empty", {}),
            // Larger than the copy buffer, so it goes over in two pieces.
            make_content_tag(MESH_GROUP_TAG, make_tag("m001"), "first map",
                patterned_bytes(size_t(BUILD_MONOLITHIC_FILE_BUFFER_SIZE) + 5))},
        {{make_tag("m001"), "01 first", "The First Map", 0}, {make_tag("m002"), "02 second", "The Second Map", 9}});
    contents.version = 7;
    contents.url = "http://example.org/maker";
    write_fixture("round trip", contents);
    const std::string written = read_file(path_of("round trip"));

    // Stays open to the end of the test, since the copy below reads its tag data through this
    // reference.
    opened_file file("round trip");
    ASSERT_TRUE(file.opened);
    const tag_file_header &header = file.header;
    EXPECT_EQ(header.type, _tag_file_type_plugin);
    EXPECT_EQ(header.version, 7);
    EXPECT_STREQ(header.name, "round trip");
    EXPECT_STREQ(header.url, "http://example.org/maker");
    EXPECT_EQ(header.entry_point_count, 2);
    EXPECT_EQ(header.tag_count, 3);
    EXPECT_EQ(header.flags, 1u << _tag_file_is_game_critical_bit); // the mesh
    EXPECT_EQ(size_t(header.size), written.size());
    EXPECT_EQ(header.signature, TAG_FILE_HEADER_SIGNATURE);

    tag_file_entry_point entry_points[2];
    ASSERT_TRUE(read_entry_points_from_monolithic_file(&file.reference, &header, entry_points));
    EXPECT_EQ(entry_points[1].subgroup_tag, make_tag("m002"));
    EXPECT_STREQ(entry_points[1].name, "02 second");
    EXPECT_STREQ(entry_points[1].printed_name, "The Second Map");
    EXPECT_EQ(entry_points[1].user_data, 9u);

    tag_header tags[3];
    ASSERT_TRUE(read_tag_headers_from_monolithic_file(&file.reference, &header, tags));
    EXPECT_TRUE(validate_tag_headers_from_monolithic_file(&file.reference, &header, tags));
    // The first tag's data starts after one header, two entry points and three tag headers: 128 +
    // 224 + 192 = 544. Each next offset adds the size before it, so the 3 bytes of "abc" put the
    // empty tag at 547, and the map also at 547.
    int32_t offset = 128 + 2 * 112 + 3 * 64;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tags[i].type, _tag_file_type_plugin);
        EXPECT_EQ(tags[i].offset, offset);
        EXPECT_EQ(size_t(tags[i].size), contents.tags[size_t(i)].data.size());
        EXPECT_STREQ(tags[i].name, contents.tags[size_t(i)].name.c_str());
        EXPECT_EQ(tags[i].group_tag, contents.tags[size_t(i)].group_tag);
        EXPECT_EQ(tags[i].version, tag_group_get_group_version(contents.tags[size_t(i)].group_tag));
        EXPECT_EQ(tags[i].signature, TAG_HEADER_SIGNATURE);
        offset += tags[i].size;
    }
    EXPECT_EQ(tags[0].foundation_tag_file_index, _foundation_tag_file_small_interface);

    // The copy goes into another folder under the same file name, because the header stores that
    // name and a different one would change the bytes.
    std::filesystem::create_directory("copy");
    file_reference copy = content_file_reference("copy", "round trip");
    source_reader reader = {&file.reference, tags};
    ASSERT_TRUE(write_monolithic_file(&copy, &header, entry_points, 2, tags, 3, read_from_source, &reader));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, which are larger
    // than the copy buffer.
    EXPECT_TRUE(read_file("copy/round trip") == written);

    // Writing the same content again over the first file rewrites the same bytes.
    write_fixture("round trip", contents);
    EXPECT_TRUE(read_file(path_of("round trip")) == written);
    // The fixture's log has been capturing since the test began, so this covers every write and
    // read above.
    EXPECT_EQ(log.text(), "");
}

TEST_F(monolithic_files, checksums_are_the_crc_register_over_the_data_and_over_the_header)
{
    // Ties the helper to fixed values first, so that a mistake in it cannot agree with the same
    // mistake in the writer.
    EXPECT_EQ(independent_crc32("123456789"), 0x340BC6D9u);
    EXPECT_EQ(independent_crc32("abc"), 0xCADBBE3Du);
    EXPECT_EQ(independent_crc32(""), 0xFFFFFFFFu);

    // The data of both tags together is the check text.
    write_fixture("checked",
        contents_of(_tag_file_type_add_on,
            {make_content_tag(TEXT_GROUP_TAG, make_tag("one1"), "one", bytes_of("1234")),
                make_content_tag(TEXT_GROUP_TAG, make_tag("two2"), "two", bytes_of("56789"))}));
    std::string bytes = read_file(path_of("checked"));
    // There are no entry points, so the file is the header, two tag headers and 9 bytes of data:
    // 265 bytes.
    ASSERT_EQ(bytes.size(), 128u + 2 * 64 + 9);
    EXPECT_EQ(get_big_endian_32(bytes, HEADER_CHECKSUM), 0x340BC6D9u);

    std::string header = bytes.substr(0, 128);
    uint32_t stored = get_big_endian_32(header, HEADER_HEADER_CHECKSUM);
    // The header's checksum is computed with its own field set to zero, so the field has to be
    // cleared before the sum is repeated.
    put_big_endian_32(header, HEADER_HEADER_CHECKSUM, 0);
    EXPECT_EQ(stored, independent_crc32(header));

    opened_file file("checked");
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.header.checksum, 0x340BC6D9u);
    EXPECT_EQ(file.header.header_checksum, stored);
}

TEST_F(monolithic_files, the_writer_adds_the_game_critical_flag_to_the_callers_flags)
{
    // Geometry and unit tags bring in bit 0, while fonts and sounds do not. The bit is added to
    // the caller's flags without replacing them, so 4 with a unit tag is stored as 5.
    struct {
        std::vector<tag> groups;
        uint32_t given_flags;
        uint32_t stored_flags;
    } const cases[] = {
        {{}, 0, 0},
        {{FONT_GROUP_TAG, SOUND_GROUP_TAG}, 0, 0},
        {{FONT_GROUP_TAG, GEOMETRY_GROUP_TAG}, 0, 1},
        {{FONT_GROUP_TAG}, 4, 4},
        {{UNIT_GROUP_TAG}, 4, 5},
    };
    for (const auto &row : cases) {
        std::vector<content_tag> tags;
        for (tag group : row.groups) tags.push_back(make_content_tag(group, make_tag("t001"), "tag", bytes_of("x")));
        content_monolithic_file contents = contents_of(_tag_file_type_patch, tags);
        contents.flags = row.given_flags;
        write_fixture("flags", contents);
        // 108 is the offset of the flags field, between the data checksum at 104 and the file size
        // at 112.
        EXPECT_EQ(get_big_endian_32(read_file(path_of("flags")), 108), row.stored_flags) << row.given_flags;
    }
}

TEST_F(monolithic_files, a_bad_header_or_name_is_refused_and_the_file_closed)
{
    const std::string valid_name = "bad file";
    // Each row damages a fresh valid file in one way. For the oversized tag headers the count is
    // the length divided by 64, rounded up: 378 bytes give 6, and 6 * 64 = 384 is already more
    // than the file. A tag count of 0xFFFF is read as -1.
    struct {
        const char *what;
        // Takes the string by reference because some rows change its length as well as its bytes.
        std::function<void(std::string &)> damage;
        const char *message; // null: the file opens
    } const cases[] = {
        {"as written", [](std::string &) {}, nullptr},
        {"signature not dng2", [](std::string &b) { b[HEADER_SIGNATURE + 3] = '3'; }, "has a bad header"},
        {"size one more than the length",
            [](std::string &b) { put_big_endian_32(b, HEADER_SIZE, uint32_t(b.size() + 1)); }, "has a bad header"},
        {"size one less than the length",
            [](std::string &b) { put_big_endian_32(b, HEADER_SIZE, uint32_t(b.size() - 1)); }, "has a bad header"},
        {"a byte after the end", [](std::string &b) { b += '\0'; }, "has a bad header"},
        {"shorter than a header", [](std::string &b) { b.resize(100); }, "has a bad header"},
        {"tag headers as large as the file",
            [](std::string &b) { put_big_endian_16(b, HEADER_TAG_COUNT, uint16_t((b.size() + 63) / 64)); },
            "has a bad header"},
        {"a negative tag count", [](std::string &b) { put_big_endian_16(b, HEADER_TAG_COUNT, 0xFFFF); },
            "has a bad header"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        write_fixture(valid_name, small_contents());
        std::string bytes = read_file(path_of(valid_name));
        row.damage(bytes);
        write_file(path_of(valid_name), bytes);

        // Both the reset and the new capture come after the fixture is written, so only what
        // opening does is judged.
        reset_error_state();
        test::log_capture log;
        {
            // The inner scope closes the file before it is removed and the next row writes it
            // again.
            opened_file file(valid_name);
            EXPECT_EQ(file.opened, row.message == nullptr);
            if (!file.opened) {
                EXPECT_TRUE(log.contains("Error: Data Corrupted in "));
                EXPECT_TRUE(log.contains("tags/" + valid_name + "' " + row.message)) << log.text();
                EXPECT_EQ(pending_error_code(), _error_data_corrupted);
                // Closed again: it opens anew.
                EXPECT_TRUE(file_open(&file.reference, _permission_read_flag));
                // Has to be done by hand: opened is false here, so the destructor will not close
                // the reference.
                file_close(&file.reference);
            } else {
                EXPECT_EQ(log.text(), "");
                EXPECT_EQ(pending_error_code(), _error_none);
            }
        }
        std::filesystem::remove(path_of(valid_name));
    }
}

TEST_F(monolithic_files, a_file_name_must_be_a_valid_tag_name_of_at_most_31_bytes)
{
    struct {
        std::string name;
        bool opens;
    } const cases[] = {
        {"a:b", false}, {"what?", false}, {"plain.ext", true}, {std::string(27, 'n') + ".ext", true}, // 31 bytes
        {std::string(28, 'n') + ".ext", false},                                                       // 32 bytes
        {"trailing blank ", false}, // the fix would cut it, so it is not the name the file was written under
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The writer accepts all of these names; refusing the bad ones is left to opening.
        write_fixture(row.name, small_contents());
        reset_error_state();
        test::log_capture log;
        opened_file file(row.name);
        EXPECT_EQ(file.opened, row.opens);
        if (row.opens) {
            // A name of 31 bytes plus its terminator exactly fills the 32-byte field in the
            // header, so it must come back uncut.
            EXPECT_STREQ(file.header.name, row.name.c_str());
        } else {
            EXPECT_TRUE(log.contains("tags/" + row.name + "' has a bad name")) << log.text();
            EXPECT_EQ(pending_error_code(), _error_data_corrupted);
        }
    }
}

TEST_F(monolithic_files, at_most_31999_tags)
{
    // Only the header matters to the count check; the rest of the file is padding of the right length.
    write_fixture("many", contents_of(_tag_file_type_foundation, {}));
    std::string bytes = read_file(path_of("many"));
    // Long enough for 32000 tag headers with one byte to spare, 2048129 bytes in all. Both counts
    // therefore pass the check that the headers fit in the file, and only the limit on the count
    // can refuse 32000.
    bytes.resize(128 + 64 * 32000 + 1);
    // The stored size has to match the new length, or the file would be refused for that reason
    // with either count.
    put_big_endian_32(bytes, HEADER_SIZE, uint32_t(bytes.size()));

    for (uint16_t count : {uint16_t(31999), uint16_t(32000)}) {
        SCOPED_TRACE(count);
        // The checksums stay as first written; the file with 31999 tags is expected to open all
        // the same.
        put_big_endian_16(bytes, HEADER_TAG_COUNT, count);
        write_file(path_of("many"), bytes);
        reset_error_state();
        test::log_capture log;
        opened_file file("many");
        EXPECT_EQ(file.opened, count == 31999);
        EXPECT_EQ(log.contains("has a bad header"), count == 32000) << log.text();
    }
}

TEST_F(monolithic_files, text_fields_without_a_terminator_are_terminated)
{
    write_fixture("unterminated", small_contents());
    std::string bytes = read_file(path_of("unterminated"));
    const size_t entry_point = 128, first_tag = 128 + 112;
    // Each replace puts in as many bytes as it takes out, so no later field moves. It fills the
    // whole field and so overwrites the terminator.
    bytes.replace(HEADER_NAME, 32, 32, 'x');
    bytes.replace(HEADER_URL, 64, 64, 'u');
    bytes.replace(entry_point + ENTRY_POINT_NAME, 32, 32, 'e');
    bytes.replace(entry_point + ENTRY_POINT_PRINTED_NAME, 64, 64, 'p');
    bytes.replace(first_tag + TAG_NAME, 32, 32, 't');
    write_file(path_of("unterminated"), bytes);

    opened_file file("unterminated");
    ASSERT_TRUE(file.opened);
    // The 32 x's written over the stored name do not come back: the name in the header is taken
    // from the file's own name.
    EXPECT_STREQ(file.header.name, "unterminated");
    // Of the 64 bytes in the field, 63 are kept and the last becomes the terminator. The 32-byte
    // fields below keep 31 in the same way.
    EXPECT_EQ(std::string(file.header.url), std::string(63, 'u'));
    tag_file_entry_point entry_points[1];
    ASSERT_TRUE(read_entry_points_from_monolithic_file(&file.reference, &file.header, entry_points));
    EXPECT_EQ(std::string(entry_points[0].name), std::string(31, 'e'));
    EXPECT_EQ(std::string(entry_points[0].printed_name), std::string(63, 'p'));
    tag_header tags[2];
    ASSERT_TRUE(read_tag_headers_from_monolithic_file(&file.reference, &file.header, tags));
    EXPECT_EQ(std::string(tags[0].name), std::string(31, 't'));
}

TEST_F(monolithic_files, every_tag_header_is_checked_against_the_file)
{
    // small_contents: data block at 128 + 112 + 2 * 64 = 368, the tags 4 and 6 bytes long, the file 378 bytes.
    const size_t first_tag = 128 + 112, last_tag = first_tag + 64;
    const uint32_t data_offset = 368, length = 378;
    // Marks a row that changes only one field. Zero would not do, as it is a valid offset within a
    // record.
    constexpr size_t NO_FIELD = SIZE_MAX;
    // Each row writes one or two values into one tag header. An empty tag may start at 378, the
    // very end, but not at 379. In the row with an end past 32 bits, 0x7FFFFFFF + 0x7FFFFFFF would
    // wrap to -2 in signed 32-bit arithmetic and look smaller than the file, so the check must not
    // add that way.
    struct {
        const char *what;
        size_t header;
        size_t field;
        uint32_t value;
        size_t second_field;
        uint32_t second_value;
        bool valid;
    } const cases[] = {
        {"as written: the last tag ends at the end", last_tag, TAG_SIZE, 6, NO_FIELD, 0, true},
        {"the last tag ends one byte past the end", last_tag, TAG_SIZE, 7, NO_FIELD, 0, false},
        {"an empty tag at the very end", last_tag, TAG_OFFSET, length, TAG_SIZE, 0, true},
        {"an empty tag one past the end", last_tag, TAG_OFFSET, length + 1, TAG_SIZE, 0, false},
        {"a tag at the start of the data block", first_tag, TAG_OFFSET, data_offset, NO_FIELD, 0, true},
        {"a tag one byte before the data block", first_tag, TAG_OFFSET, data_offset - 1, NO_FIELD, 0, false},
        {"a negative size", first_tag, TAG_SIZE, 0xFFFFFFFFu, NO_FIELD, 0, false},
        {"an end past 32 bits", first_tag, TAG_OFFSET, 0x7FFFFFFFu, TAG_SIZE, 0x7FFFFFFFu, false},
        {"signature not wdx2", first_tag, TAG_SIGNATURE, make_tag("wdx3"), NO_FIELD, 0, false},
    };
    write_fixture("tags checked", small_contents());
    const std::string written = read_file(path_of("tags checked"));
    // Stops the test if small_contents changes, since the offsets in the table hold only for a
    // file of 378 bytes.
    ASSERT_EQ(written.size(), length);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        std::string bytes = written;
        put_big_endian_32(bytes, row.header + row.field, row.value);
        if (row.second_field != NO_FIELD) put_big_endian_32(bytes, row.header + row.second_field, row.second_value);
        write_file(path_of("tags checked"), bytes);

        reset_error_state();
        test::log_capture log;
        opened_file file("tags checked");
        ASSERT_TRUE(file.opened);
        tag_header tags[2];
        // Reading the tag headers succeeds even for the bad rows; judging them is the job of the
        // separate validate call, so callers need both.
        ASSERT_TRUE(read_tag_headers_from_monolithic_file(&file.reference, &file.header, tags));
        EXPECT_EQ(validate_tag_headers_from_monolithic_file(&file.reference, &file.header, tags), row.valid);
        EXPECT_EQ(log.contains("found an invalid tag in the monolithic file '"), !row.valid) << log.text();
        EXPECT_EQ(pending_error_code(), row.valid ? _error_none : _error_data_corrupted);
    }
}

TEST_F(monolithic_files, an_entry_point_count_that_puts_the_blocks_past_the_end_is_refused)
{
    write_fixture("entry points", small_contents());
    const std::string written = read_file(path_of("entry points"));
    // With 2 entry points the tag headers would end at 128 + 224 + 128 = 480, past the 378 bytes
    // of the file. 1000 goes far beyond that, and 0xFFFF is -1 when taken as a signed 16-bit
    // number.
    for (uint16_t count : {uint16_t(2), uint16_t(1000), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(count);
        std::string bytes = written;
        put_big_endian_16(bytes, HEADER_ENTRY_POINT_COUNT, count);
        write_file(path_of("entry points"), bytes);

        reset_error_state();
        test::log_capture log;
        opened_file file("entry points");
        ASSERT_TRUE(file.opened); // the count is not checked on opening
        // Room for 1000 records, so that a count of 2 or 1000 accepted by mistake fails the checks
        // below instead of writing past the end.
        std::vector<tag_file_entry_point> entry_points(1000);
        std::vector<tag_header> tags(2);
        EXPECT_FALSE(read_entry_points_from_monolithic_file(&file.reference, &file.header, entry_points.data()));
        // The tag headers start where the entry points end, so a wrong entry point count spoils
        // their position too and this read must also fail.
        EXPECT_FALSE(read_tag_headers_from_monolithic_file(&file.reference, &file.header, tags.data()));
        EXPECT_TRUE(log.contains("tags/entry points' has a bad header")) << log.text();
        EXPECT_EQ(pending_error_code(), _error_data_corrupted);
    }
}

TEST(monolithic_file_sources, each_kind_of_source_provides_its_groups)
{
    // Plugins may bring meshes but not fonts, interface or observer constants, while add-ons may
    // bring string lists and observer constants but not meshes or fonts. Disabling the local
    // folder shuts out its meshes, yet preferences, string lists and saved games still come from
    // it.
    struct {
        int16_t source;
        tag group;
        boolean local_folder_disabled;
        bool allowed;
    } const cases[] = {
        {_tag_file_type_interface, MESH_GROUP_TAG, false, false},
        {_tag_file_type_interface, FONT_GROUP_TAG, false, true},
        {_tag_file_type_interface, COLLECTION_GROUP_TAG, false, true},
        {_tag_file_type_metaserver, DIALOG_STRING_LIST_GROUP_TAG, false, true},
        {_tag_file_type_metaserver, OBSERVER_CONSTANTS_GROUP_TAG, false, false},
        {_tag_file_type_plugin, INTERFACE_GROUP_TAG, false, false},
        {_tag_file_type_plugin, OBSERVER_CONSTANTS_GROUP_TAG, false, false},
        {_tag_file_type_plugin, FONT_GROUP_TAG, false, false},
        {_tag_file_type_plugin, MESH_GROUP_TAG, false, true},
        {_tag_file_type_add_on, STRING_LIST_GROUP_TAG, false, true},
        {_tag_file_type_add_on, OBSERVER_CONSTANTS_GROUP_TAG, false, true},
        {_tag_file_type_add_on, FONT_GROUP_TAG, false, false},
        {_tag_file_type_add_on, MESH_GROUP_TAG, false, false},
        {_tag_file_type_patch, INTERFACE_GROUP_TAG, false, true},
        {_tag_file_type_foundation, OBSERVER_CONSTANTS_GROUP_TAG, false, true},
        {_tag_file_type_cache, MESH_GROUP_TAG, false, true},
        {_tag_file_type_local, MESH_GROUP_TAG, false, true},
        {_tag_file_type_local, MESH_GROUP_TAG, true, false},
        {_tag_file_type_local, PREFERENCES_GROUP_TAG, true, true},
        {_tag_file_type_local, STRING_LIST_GROUP_TAG, true, true},
        {_tag_file_type_local, SAVED_GAME_GROUP_TAG, true, true},
        {_tag_file_type_gameplay_version_plugin, INTERFACE_GROUP_TAG, false, true},
        {_tag_file_type_gameplay_version_plugin, MESH_GROUP_TAG, false, true},
    };
    for (const auto &row : cases) {
        char group[5];
        // A group tag holds four characters with the first in the highest byte; they are unpacked
        // here only to make the failure message readable.
        for (int i = 0; i < 4; ++i) group[i] = char(row.group >> (24 - 8 * i));
        group[4] = 0;
        EXPECT_EQ(allow_group_tag_from_source(row.source, row.group, row.local_folder_disabled), row.allowed)
            << "source " << row.source << " group '" << group << "' local disabled " << row.local_folder_disabled;
    }
}

// Delivers the first tag and fails on the second, so the write breaks off when some data has
// already been handed over, not before it starts.
bool read_fails_on_second_tag(void *, int32_t tag_position, int32_t, int32_t size, void *buffer)
{
    memset(buffer, 'd', size_t(size));
    return tag_position < 1;
}

TEST_F(monolithic_files, a_failed_write_leaves_no_file)
{
    tag_file_header header = {};
    header.type = _tag_file_type_cache;
    header.version = -1;
    content_monolithic_file contents = small_contents();
    tag_header tags[2] = {content_tag_header(contents.tags[0]), content_tag_header(contents.tags[1])};

    // A read of tag data that fails: the file that was there before is gone too.
    write_fixture("cache", contents);
    file_reference cache = content_file_reference("tags", "cache");
    EXPECT_FALSE(write_monolithic_file(&cache, &header, nullptr, 0, tags, 2, read_fails_on_second_tag, nullptr));
    // The earlier file of the same name was valid, but a failed write must not leave it behind,
    // nor a half-written one in its place.
    EXPECT_FALSE(test::file_exists(path_of("cache")));

    test::log_capture log;
    // The folder does not exist, so creating the file is what fails here. The last check makes
    // sure that the writer does not create the folder itself.
    file_reference nowhere = content_file_reference("missing folder", "cache");
    EXPECT_FALSE(write_monolithic_file(&nowhere, &header, nullptr, 0, tags, 2, read_fails_on_second_tag, nullptr));
    EXPECT_TRUE(log.contains("couldn't create and open new monolithic file '")) << log.text();
    EXPECT_EQ(pending_error_code(), _error_file_system_write);
    EXPECT_FALSE(test::file_exists("missing folder"));
}

} // namespace
} // namespace vesk
