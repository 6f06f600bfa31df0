// field_font_fixture.h: a tag system holding one fixed-width interface font ('ifn0') and roman text conventions,
// for the edit text engine and the items built on it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "content/font_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk::test {

constexpr int16_t ADVANCE = 6; // every glyph of the fixture font

// Interface font 0 ('ifn0'): printable codes and the password character, each ADVANCE wide with 5 pixels of ink
// (but a narrow 'i', 2 wide); ascending 8, descending 2, leading 1; the conventions make "|b" one character.
class field_font_fixture : public ::testing::Test {
protected:
    // Extra tags, such as string lists, go into the same files.
    virtual void add_tags(std::vector<std::vector<content_tag>> &) {}
    void SetUp() override
    {
        started_log_path();
        mkdir("tags", 0755);
        content_font font = {8, 2, 1, {tag(NONE), tag(NONE), tag(NONE), tag(NONE)}, {}};
        auto glyph = [&](uint16_t code) {
            font.glyphs.push_back({code, ADVANCE, 5, 8, 0, 8, std::vector<byte>(40, 0)});
        };
        for (int code = ' '; code <= '~'; ++code) {
            if (code == 'i') {
                font.glyphs.push_back({uint16_t(code), 2, 1, 8, 0, 8, std::vector<byte>(8, 0)});
            } else {
                glyph(uint16_t(code));
            }
        }
        glyph(165);
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        content_tag font_tag = make_font_tag(make_tag("ifn0"), "field", font);
        tags[size_t(font_tag.foundation_tag_file_index)].push_back(font_tag);
        content_tag conventions = make_text_conventions_tag(
            {"0", "...", " ,;:", " -,.;:!?", "\x82\xa0", ",.;:!?)", "1"});
        tags[size_t(conventions.foundation_tag_file_index)].push_back(conventions);
        add_tags(tags);
        ASSERT_TRUE(write_foundation_files(tags));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        static bool initialized = false;
        if (!initialized) {
            initialize_shapes();
            initialize_string_definitions();
            initialize_font_definitions();
            initialized = true;
        }
        initialize_string_definitions_for_new_map();
        initialize_font_definitions_for_new_map();
        opened_ = true;
    }
    void TearDown() override
    {
        if (opened_) {
            dispose_font_definitions_from_old_map();
            dispose_string_definitions_from_old_map();
        }
        tag_files_close();
    }

    temporary_working_folder folder_;
    bool opened_ = false;
};

} // namespace vesk::test
