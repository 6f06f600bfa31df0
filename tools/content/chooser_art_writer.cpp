// chooser_art_writer.cpp: the art of the plugin and map choosers, drawn in code with a palette of its own.

#include "content/chooser_art_writer.h"

#include <string>

#include "dialogs/missing_plugins_list_control.h"

namespace vesk {

namespace {

// Draws two icon collections in code, each with a small palette of its own. A bitmap starts as a
// flat fill, gets its outline by palette index, and is reached from a sequence frame through an
// instance, so the numbers in these lists must agree. The constants here index the palette in
// missing_plugin_icon_collection and must keep its order; the status icons use another palette, in
// which only index 1, the dark frame, is fixed by hand.
constexpr byte CLEAR = 0, OUTLINE = 1, FACE = 2, KNOB = 3;

content_bitmap filled(int16_t width, int16_t height, byte color)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(size_t(width) * size_t(height), color);
    return bitmap;
}

content_bitmap puzzle_piece()
{
    constexpr int16_t N = MISSING_PLUGIN_ICON_SIZE;
    content_bitmap icon = filled(N, N, CLEAR);
    icon.flags = _bitmap_color_key_transparency_flag;
    // Nothing checks the coordinates, so x and y must both stay within 0 to N - 1.
    auto put = [&](int x, int y, byte color) { icon.pixels[size_t(y * N + x)] = color; };
    // With N at 24 the body covers x 2 to 19 and y 4 to 21, which leaves room above and to the
    // right for the knobs.
    for (int y = 4; y < N - 2; ++y) {
        for (int x = 2; x < N - 4; ++x) put(x, y, (x == 2 || y == 4 || x == N - 5 || y == N - 3) ? OUTLINE : FACE);
    }
    // The knobs on the top and on the right: the piece that is missing from the set.
    for (int y = 0; y < 5; ++y) {
        for (int x = 9; x < 15; ++x) put(x, y, (y == 0 || x == 9 || x == 14) ? OUTLINE : KNOB);
    }
    // The knobs are drawn after the body and overlap its edge by one pixel. Here column 19 loses
    // its outline at y 11 to 14, so the knob opens into the piece instead of being closed off.
    for (int y = 10; y < 16; ++y) {
        for (int x = N - 5; x < N; ++x) put(x, y, (x == N - 1 || y == 10 || y == 15) ? OUTLINE : KNOB);
    }
    return icon;
}

} // namespace

content_collection missing_plugin_icon_collection()
{
    content_collection collection;
    collection.colors = {{0, 0, 0, 0}, {8000, 8000, 12000, 0}, {52000, 44000, 12000, 0}, {60000, 20000, 9000, 0}};
    // The loop includes the icon's own index, and bitmap i always belongs to instance i. The frame
    // below can therefore name the instance by the bitmap's index.
    for (int16_t i = 0; i <= MISSING_PLUGIN_ICON_BITMAP_INDEX; ++i) {
        content_bitmap bitmap = i == MISSING_PLUGIN_ICON_BITMAP_INDEX ? puzzle_piece() : filled(1, 1, OUTLINE);
        collection.bitmaps.push_back({"bitmap " + std::to_string(i), bitmap});
        content_bitmap_instance instance;
        instance.bitmap_index = i;
        // The registration point is the middle of the bitmap: 12, 12 for the icon and 0, 0 for a
        // filler.
        instance.registration_point = {int16_t(bitmap.width / 2), int16_t(bitmap.height / 2)};
        collection.instances.push_back(instance);
    }
    content_sequence sequence;
    sequence.name = "missing plugin";
    sequence.frames.push_back({NONE, {MISSING_PLUGIN_ICON_BITMAP_INDEX}});
    collection.sequences.push_back(sequence);
    return collection;
}

content_tag missing_plugin_icon_collection_tag()
{
    return make_collection_tag(MISSING_PLUGIN_ICON_COLLECTION_TAG, "missing plugin icons",
        missing_plugin_icon_collection());
}

const rgb_color status_icon_colors[NUMBER_OF_STATUS_ICON_COLORS] = {
    {60000, 52000, 8000, 0},
    {8000, 50000, 60000, 0},
    {56000, 8000, 8000, 0},
    {8000, 56000, 8000, 0},
    {40000, 8000, 56000, 0},
    {56000, 30000, 8000, 0},
};

content_collection status_experience_collection()
{
    content_collection collection;
    // Two colours come first, so that entry n of status_icon_colors lands on palette index 2 + n,
    // which is what the icon fill below counts on.
    collection.colors = {{0, 0, 0, 0}, {6000, 6000, 6000, 0}};
    for (const rgb_color &color : status_icon_colors) collection.colors.push_back(color);
    // Each call adds a new bitmap and a new instance, even for a picture already drawn, and
    // returns the instance's index. Call order thus decides the numbering: 4 icons for the first
    // two sequences, then 12 for experience, 0 to 15 in all.
    auto icon = [&](int16_t place) {
        content_bitmap bitmap = filled(STATUS_ICON_WIDTH, STATUS_ICON_HEIGHT, byte(2 + place));
        for (int16_t y = 0; y < STATUS_ICON_HEIGHT; ++y) {
            for (int16_t x = 0; x < STATUS_ICON_WIDTH; ++x) {
                if (x == 0 || y == 0 || x == STATUS_ICON_WIDTH - 1 || y == STATUS_ICON_HEIGHT - 1)
                    bitmap.pixels[size_t(y * STATUS_ICON_WIDTH + x)] = 1;
            }
        }
        collection.bitmaps.push_back({"status icon " + std::to_string(collection.bitmaps.size()), bitmap});
        content_bitmap_instance instance;
        instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
        collection.instances.push_back(instance);
        return int16_t(collection.instances.size() - 1);
    };
    // The place is both the colour and the sequence number, so this order must match
    // STATUS_AMMUNITION_SEQUENCE and STATUS_ITEM_SEQUENCE.
    for (int16_t place = 0; place < 2; ++place) {
        content_sequence sequence;
        sequence.name = place == 0 ? "ammunition" : "item";
        for (int16_t frame = 0; frame < 2; ++frame) sequence.frames.push_back({NONE, {icon(place)}});
        collection.sequences.push_back(sequence);
    }
    content_sequence experience;
    experience.name = "experience";
    experience.number_of_views = STATUS_EXPERIENCE_VIEWS;
    for (int16_t frame = 0; frame < STATUS_EXPERIENCE_FRAMES; ++frame) {
        content_sequence_frame views = {NONE, {}};
        // A frame holds one instance for each view, added view by view: frame 1, view 2 is
        // instance 4 + 4 + 2 = 10. The colour depends on the view alone, so the three frames look
        // alike.
        for (int16_t view = 0; view < STATUS_EXPERIENCE_VIEWS; ++view) views.view_instances.push_back(icon(2 + view));
        experience.frames.push_back(views);
    }
    collection.sequences.push_back(experience);
    return collection;
}

content_tag status_experience_collection_tag()
{
    return make_collection_tag(make_tag("isb6"), "status bar experience icons", status_experience_collection());
}

} // namespace vesk
