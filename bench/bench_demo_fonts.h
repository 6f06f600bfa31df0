// bench_demo_fonts.h: the demo's fonts and text conventions in a folder of their own, for the text benchmarks.
#pragma once

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "content/content_writer.h"
#include "content/font_writer.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

namespace vesk::bench {

// The demo's fonts and conventions in a folder of their own, open while the text benchmarks run.
struct demo_fonts : exclusive_fixture {
    std::string path;
    int16_t font = NONE;
    demo_fonts()
    {
        char pattern[] = "/tmp/vesk_bench_text_XXXXXX";
        path = enter_bench_folder(pattern);
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        std::vector<content_tag> contents = demo_font_tags();
        contents.push_back(demo_text_conventions_tag());
        for (const content_tag &content : contents) tags[size_t(content.foundation_tag_file_index)].push_back(content);
        bool opened = write_foundation_files(tags);
        tag_files_initialize();
        opened = opened && tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        if (!opened) return;
        initialize_shapes();
        initialize_string_definitions();
        initialize_font_definitions();
        initialize_string_definitions_for_new_map();
        initialize_font_definitions_for_new_map();
        font = font_tag_to_font_index(demo_font_tag(0));
    }
    ~demo_fonts()
    {
        dispose_font_definitions_from_old_map();
        dispose_string_definitions_from_old_map();
        dispose_shapes_from_old_map();
        remove_demo_folder(path);
    }
};

// Interface font 0 of the demo, the one the dialog items draw in.
inline int16_t demo_font()
{
    return exclusive<demo_fonts>().font;
}

} // namespace vesk::bench
