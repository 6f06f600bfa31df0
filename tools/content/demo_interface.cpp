// demo_interface.cpp: the interface collection: the colour-index image and the palette of the interface colours.

#include "content/demo_interface.h"

#include <cstring>

#include "content/control_bar_writer.h"
#include "content/font_writer.h"
#include "content/selection_modes_writer.h"
#include "content/status_bar_writer.h"
#include "content/string_list_writer.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// Builds the interface's colours, images and definition, and gathers the tags needed to start a
// map. The colour list feeds the collection's palette, and its order is the numbering used by the
// table image, the tile and the markers. The definition refers to the collection and fonts by tag
// and is stored through a byte-swapped copy. demo_interface_tags joins these with the console
// texts, selection texts and bars, and map_start_interface_tags adds the fonts.
constexpr int INTERFACE_COLORS = 57, VITALITY_SHADES = 22;

} // namespace

// The position in the list is the interface colour's number, so inserting or moving an entry
// renumbers those after it. 12 fixed colours, two ramps of 22 and the font colour make 57, which
// must stay equal to INTERFACE_COLORS.
std::vector<rgb_color> demo_interface_colors()
{
    std::vector<rgb_color> colors = {
        {0, 0, 0, 0},                // black
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // band selection
        {0, 0xFFFF, 0, 0},           // friendly unit
        {0xFFFF, 0, 0, 0},           // enemy unit
        {0xFFFF, 0xFFFF, 0, 0},      // allied unit
        {0xC000, 0xC000, 0xC000, 0}, // inanimate object
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // overhead map: observer
        {0, 0xFFFF, 0, 0},           // friendly
        {0xFFFF, 0, 0, 0},           // enemy
        {0xFFFF, 0xFFFF, 0, 0},      // allied
        {0, 0xFFFF, 0xFFFF, 0},      // flag
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // sketch
    };
    // Dividing by one less than the number of shades makes both ends exact: shade 0 is pure red
    // and shade 21 pure green. Shade 7 has green 65535 * 7 / 21 = 21845 and red 43690.
    for (int shade = 0; shade < VITALITY_SHADES; ++shade) {
        uint16_t green = uint16_t(0xFFFF * shade / (VITALITY_SHADES - 1));
        colors.push_back({uint16_t(0xFFFF - green), green, 0, 0});
    }
    // The same ramp at a quarter of the strength, with a constant touch of blue. It keeps the
    // order of the first, so a shade and its dark partner lie 22 entries apart.
    for (int shade = 0; shade < VITALITY_SHADES; ++shade) {
        uint16_t green = uint16_t(0x3FFF * shade / (VITALITY_SHADES - 1));
        colors.push_back({uint16_t(0x3FFF - green), green, 0x2000, 0});
    }
    colors.push_back({0xFFFF, 0xFFFF, 0xFFFF, 0}); // font
    return colors;
}

// Bitmap order matters: the table and tile come first and get no instance, so an image's instance
// index is its bitmap index less 2.
content_collection demo_interface_collection()
{
    content_collection collection;
    // Black padding fills entries 0 to 63, which puts the 57 colours at 64 to 120.
    collection.colors.assign(DEMO_INTERFACE_FIRST_COLOR, rgb_color{0, 0, 0, 0});
    std::vector<rgb_color> interface_colors = demo_interface_colors();
    collection.colors.insert(collection.colors.end(), interface_colors.begin(), interface_colors.end());
    content_bitmap table = {INTERFACE_COLORS, 1, 0, 8, _8bit_encoding, {}};
    for (int i = 0; i < INTERFACE_COLORS; ++i) table.pixels.push_back(byte(DEMO_INTERFACE_FIRST_COLOR + i));
    collection.bitmaps.push_back({"colors", std::move(table), false});

    // A 16 x 16 checker tile, then one small image per marker and cursor.
    content_bitmap tile = {16, 16, 0, 8, _8bit_encoding, {}};
    // Squares of 4 x 4 pixels alternate between entries 69, the inanimate grey, and 64, black:
    // pixel (0, 0) is grey and (4, 0) black.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            tile.pixels.push_back(byte(DEMO_INTERFACE_FIRST_COLOR + ((x / 4 + y / 4) % 2 ? 0 : 5)));
    collection.bitmaps.push_back({"tile", std::move(tile), false});
    auto add_image = [&](const char *name, int16_t size, byte color) {
        content_bitmap image = {size, size, 0, 8, _8bit_encoding, {}};
        // Fills the triangle on and below the diagonal, leaving the other pixels at index 0. A
        // size of 8 gives 36 coloured pixels out of 64.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) image.pixels.push_back(x <= y ? color : byte(0));
        collection.bitmaps.push_back({name, std::move(image), false});
        content_bitmap_instance instance;
        // Read after the push_back, so it names the bitmap just added.
        instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
        collection.instances.push_back(instance);
        return int16_t(collection.instances.size() - 1);
    };
    const char *marker_names[] = {"destination marker", "waypoint marker", "attack marker", "mouse cursors",
        "impassable destination marker"};
    // Offsets into demo_interface_colors, one per name above: 2 gives entry 66, the friendly
    // green.
    const byte marker_colors[] = {2, 4, 3, 1, 3};
    for (int16_t sequence = 0; sequence < 5; ++sequence) {
        content_sequence record;
        record.name = marker_names[sequence];
        content_sequence_frame frame;
        int16_t views = sequence == _interface_sequence_mouse_cursors ? 7 : 1;
        record.number_of_views = views;
        // Each view is one pixel larger than the last, so the seven cursors measure 8 to 14 pixels
        // and can be told apart.
        for (int16_t view = 0; view < views; ++view)
            frame.view_instances.push_back(add_image(record.name.c_str(), int16_t(8 + view),
                byte(DEMO_INTERFACE_FIRST_COLOR + marker_colors[sequence])));
        record.frames.push_back(std::move(frame));
        collection.sequences.push_back(std::move(record));
    }
    return collection;
}

std::vector<byte> stored_interface_definition(const interface_definition &definition)
{
    // The swap works in place, so it is done on a copy and the caller's record keeps its values.
    interface_definition stored = definition;
    byte_swap_data("interface definition", &stored, int32_t(sizeof(stored)), 1,
        interface_definition_byte_swapping_data);
    std::vector<byte> data(sizeof(stored));
    std::memcpy(data.data(), &stored, sizeof(stored));
    return data;
}

content_tag make_interface_definition_tag(tag subgroup_tag, const char *name, tag collection_tag,
    const std::vector<tag> &font_tags)
{
    interface_definition definition = *get_default_interface_definition();
    definition.collection_tag = collection_tag;
    // Stops at the shorter of the two: surplus fonts are ignored, and slots without a font keep
    // the default record's value.
    for (size_t font = 0; font < font_tags.size() && font < size_t(NUMBER_OF_INTERFACE_FONTS); ++font)
        definition.font_tags[font] = font_tags[font];
    content_tag content = make_content_tag(INTERFACE_DEFINITION_GROUP_TAG, subgroup_tag, name,
        stored_interface_definition(definition));
    content.version = int16_t(INTERFACE_DEFINITION_VERSION_NUMBER);
    content.user_data = uint32_t(NONE);
    return content;
}

std::vector<content_tag> demo_interface_tags()
{
    // Font tags are collected in index order because a font's position here becomes its slot in
    // the definition.
    std::vector<tag> fonts;
    for (int16_t font = 0; font < NUMBER_OF_INTERFACE_FONTS; ++font) fonts.push_back(demo_font_tag(font));
    std::vector<content_tag> tags = {make_interface_definition_tag(DEMO_INTERFACE_DEFINITION_TAG, "interface",
                                         DEMO_INTERFACE_COLLECTION_TAG, fonts),
        make_collection_tag(DEMO_INTERFACE_COLLECTION_TAG, "interface", demo_interface_collection()),
        make_string_list_tag(DEMO_CONSOLE_ERRORS_TAG, "console errors",
            {"OUT OF SYNC", "CONNECTION LOST", "ASSERTION FAILED"}),
        demo_selection_modes_tag(), demo_selection_popups_tag()};
    for (content_tag &bar : control_bar_tags()) tags.push_back(std::move(bar));
    for (content_tag &bar : status_bar_tags()) tags.push_back(std::move(bar));
    return tags;
}

// demo_interface_tags only names the fonts; here their own tags are added, so the definition's
// references can be resolved.
std::vector<content_tag> map_start_interface_tags()
{
    std::vector<content_tag> tags = demo_interface_tags();
    for (content_tag &font : demo_font_tags()) tags.push_back(std::move(font));
    return tags;
}

} // namespace vesk
