// status_bar_writer.cpp: the status bar's layout on a 640-pixel screen and its art, drawn in code.

#include "content/status_bar_writer.h"

#include <string>

#include "content/chooser_art_writer.h"
#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/missing_plugins_list_control.h"
#include "interface/status_bar.h"

namespace vesk {

// Builds the status bar from one table of items and a set of bitmaps drawn in code. The table
// feeds both the dialog and the bounds lookup, so the two cannot disagree. The art collection
// extends the dialog art's palette with the missing plugin icon's colours and then these text
// colours, which it also shows as a row of swatches. status_bar_tags joins the layout and the art
// with the experience collection.
const rgb_color status_bar_text_colors[4] = {
    {65535, 62000, 40000, 0}, // name
    {52000, 52000, 52000, 0}, // description
    {40000, 60000, 65535, 0}, // scoring
    {60000, 50000, 30000, 0}, // rules
};

namespace {

struct item_layout {
    int16_t item_id;
    tag kind;
    rectangle2d bounds;
    const char *text;
};

// Centres the buttons in the bar's height: (48 - 20) / 2 = 14, so they span rows 14 to 34.
constexpr int16_t B = STATUS_BAR_BUTTON_WIDTH, BUTTON_TOP = (STATUS_BAR_HEIGHT - STATUS_BAR_BUTTON_HEIGHT) / 2;
constexpr int16_t P = STATUS_BAR_PORTRAIT_SIZE;

// Only the left edge varies: button_at(600) gives top 14, left 600, bottom 34, right 632, which
// stays inside the 640-pixel layout.
constexpr rectangle2d button_at(int16_t left)
{
    return {BUTTON_TOP, left, int16_t(BUTTON_TOP + STATUS_BAR_BUTTON_HEIGHT), int16_t(left + B)};
}

// Bounds are top, left, bottom, right. The name and description start at 52, clear of the portrait
// that ends at 4 + 40 = 44; the scoring and rules texts start at 8 and use the same rows, so they
// overlap the portrait and those texts.
const item_layout layout[NUMBER_OF_STATUS_BAR_ITEMS] = {
    {_pause_item, DIALOG_BUTTON_TAG, button_at(600), ""},
    {_name_item, MONSTER_STATUS_CONTROL_TAG, {4, 52, 20, 420}, ""},
    {_description_item, DIALOG_STATIC_TEXT_ITEM_TAG, {22, 52, 44, 420}, ""},
    {_portrait_frame_item, DIALOG_BUTTON_TAG, {4, 4, int16_t(4 + P), int16_t(4 + P)}, ""},
    {_map_item, DIALOG_BUTTON_TAG, button_at(512), ""},
    {_eraser_item, DIALOG_BUTTON_TAG, button_at(468), ""},
    {_sketch_item, DIALOG_BUTTON_TAG, button_at(432), ""},
    {_game_scoring_item, DIALOG_STATIC_TEXT_ITEM_TAG, {4, 8, 20, 420}, ""},
    {_game_rules_item, DIALOG_STATIC_TEXT_ITEM_TAG, {22, 8, 44, 420}, ""},
    {_help_item, DIALOG_BUTTON_TAG, button_at(556), ""},
};

content_dialog status_bar_dialog()
{
    content_dialog dialog;
    dialog.bounds = {0, 0, STATUS_BAR_HEIGHT, STATUS_BAR_LAYOUT_WIDTH};
    for (const item_layout &item : layout) dialog.items.push_back({item.kind, item.item_id, item.bounds, item.text});
    return dialog;
}

// A frame two pixels thick whose inside keeps pixel 0, the clear one: an 8 by 12 outline leaves a
// 4 by 8 hole.
content_bitmap outline(int16_t width, int16_t height, byte color)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.flags = _bitmap_color_key_transparency_flag;
    bitmap.pixels.assign(size_t(width) * size_t(height), 0);
    for (int16_t y = 0; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) bitmap.pixels[size_t(y * width + x)] = color;
        }
    }
    return bitmap;
}

content_collection status_bar_collection()
{
    content_collection collection;
    collection.colors = dialog_art_palette();
    // The puzzle piece's three colours follow the dialog art's; its clear pixels stay clear.
    const content_collection plugin = missing_plugin_icon_collection();
    // Taken before the icon's colours are added, and one less than the count because the icon's
    // colour 0 is skipped. With 10 colours so far the base is 9, and the icon's pixel 1 becomes
    // 10, where its colour 1 lands. Pixels are bytes, so the whole palette must stay within 256
    // colours.
    const byte puzzle_base = byte(collection.colors.size() - 1);
    for (size_t c = 1; c < plugin.colors.size(); ++c) collection.colors.push_back(plugin.colors[c]);
    const byte text_base = byte(collection.colors.size());
    for (const rgb_color &color : status_bar_text_colors) collection.colors.push_back(color);

    auto add_bitmap = [&](const std::string &name, const content_bitmap &bitmap) {
        // Checked before each bitmap is added, so the icon drops in exactly when the count reaches
        // its fixed index, and the bitmap that was due there goes after it. Adding bitmaps past
        // this lambda could miss that moment.
        if (collection.bitmaps.size() == size_t(MISSING_PLUGIN_ICON_BITMAP_INDEX)) {
            content_bitmap piece = plugin.bitmaps[size_t(MISSING_PLUGIN_ICON_BITMAP_INDEX)].bitmap;
            for (byte &pixel : piece.pixels) pixel = pixel ? byte(puzzle_base + pixel) : byte(0);
            collection.bitmaps.push_back({"missing plugin", piece});
            content_bitmap_instance instance;
            instance.bitmap_index = MISSING_PLUGIN_ICON_BITMAP_INDEX;
            collection.instances.push_back(instance);
        }
        return add_centred_bitmap(collection, name, bitmap);
    };
    auto add_sequence = [&](const char *name, const std::vector<std::vector<content_bitmap>> &frames) {
        add_bitmap_sequence(collection, name, frames, add_bitmap);
    };
    auto button = [] { return dialog_button_frames(B); };
    content_bitmap swatches;
    swatches.width = 4;
    swatches.height = 1;
    // One pixel for each text colour, in the order of status_bar_text_colors.
    for (byte k = 0; k < 4; ++k) swatches.pixels.push_back(byte(text_base + k));

    // The order of these calls sets the order of the sequences, and the number of frames before it
    // decides which sequence the icon falls among.
    add_sequence("map arrow up", button());
    add_sequence("map arrow down", button());
    add_sequence("experience icons", {{outline(8, 12, 4)}});
    add_sequence("pause", button());
    add_sequence("help", button());
    add_sequence("sketch", button());
    add_sequence("eraser", button());
    add_sequence("background", {{dialog_bevel_part(0)}});
    add_sequence("portrait frame", {{outline(P, P, 4)}});
    add_sequence("colors", {{swatches}});
    add_sequence("background tiles", {{dialog_bevel_part(0)}});
    return collection;
}

} // namespace

rectangle2d status_bar_item_layout_bounds(int16_t item_id)
{
    for (const item_layout &item : layout) {
        if (item.item_id == item_id) return item.bounds;
    }
    // An item that is not in the table gets an empty rectangle.
    return {0, 0, 0, 0};
}

std::vector<content_tag> status_bar_tags()
{
    return {make_dialog_definition_tag(STATUS_BAR_DIALOG_TAG, "status bar", status_bar_dialog()),
        make_collection_tag(STATUS_BAR_COLLECTION_TAG, "status bar", status_bar_collection()),
        status_experience_collection_tag()};
}

} // namespace vesk
