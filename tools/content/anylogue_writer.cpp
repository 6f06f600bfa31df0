// anylogue_writer.cpp: single text tags, and the screens before and after a single-player map, drawn in code from
// flat colours so that each picture and fade can be told apart in a screenshot.

#include "content/anylogue_writer.h"

#include "content/collection_writer.h"
#include "content/dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/string_definitions.h"
#include "interface/anylogue.h"

namespace vesk {

namespace {

// In pixels; every full-screen picture and dialog below is built from these two.
constexpr int16_t SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;

// Black, white, then the pictures' own colours.
enum : byte {
    // The values are indices into the palette below, so both lists must keep the same order and
    // length. A colour added in the middle of one has to go to the same place in the other.
    BLACK,
    WHITE,
    SEA_BLUE,
    LAND_GREEN,
    MAP_SAND,
    HEADER_GOLD,
    TEXT_IVORY,
    INSET_RED,
    INSET_TEAL,
    INSET_VIOLET,
    VICTORY_BLUE,
    DEFEAT_RED,
    REPORT_TITLE,
    REPORT_TEXT,
    REPORT_BODY,
    EPILOGUE_NIGHT,
};
// Red, green and blue have 16 bits each, so 65535 is full strength. Each collection here gets a
// copy of the whole palette, which lets one colour index mean the same in all of them.
const std::vector<rgb_color> palette = {
    {0, 0, 0, 0},
    {65535, 65535, 65535, 0},
    {0x1800, 0x3800, 0x7000, 0},
    {0x2800, 0x6000, 0x2000, 0},
    {0xC000, 0xA800, 0x6800, 0},
    {0xF800, 0xD000, 0x3000, 0},
    {0xF000, 0xEC00, 0xD800, 0},
    {0xC000, 0x2000, 0x2000, 0},
    {0x2000, 0xA000, 0xA000, 0},
    {0x8000, 0x3000, 0xB000, 0},
    {0x2000, 0x3000, 0x9000, 0},
    {0x7000, 0x1000, 0x1000, 0},
    {0xFFFF, 0xE000, 0x8000, 0},
    {0xE000, 0xE000, 0xE000, 0},
    {0xB000, 0xB000, 0xC000, 0},
    {0x0800, 0x0800, 0x2000, 0},
};

// One byte per pixel, stored row by row without padding, so pixel (x, y) is at y · width + x. The
// other helpers rely on that layout.
content_bitmap flat(int16_t width, int16_t height, byte color)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(size_t(width) * size_t(height), color);
    return bitmap;
}

// A frame drawn over a picture, so that two pictures of one colour still differ.
void frame(content_bitmap &bitmap, int16_t inset, byte color)
{
    // Draws a border four pixels wide, starting inset pixels from the edge. With an inset of 16 on
    // a 640 by 480 picture, it covers columns 16 to 19 and 620 to 623, and rows 16 to 19 and 460
    // to 463.
    for (int16_t y = inset; y < bitmap.height - inset; ++y) {
        for (int16_t x = inset; x < bitmap.width - inset; ++x) {
            bool edge = y < inset + 4 || y >= bitmap.height - inset - 4 || x < inset + 4
                || x >= bitmap.width - inset - 4;
            if (edge) bitmap.pixels[size_t(y) * size_t(bitmap.width) + size_t(x)] = color;
        }
    }
}

// Stores the bitmap and an instance that refers to it, and returns the index of the instance,
// which is what sequence frames hold. A centred picture gets its registration point at the middle
// of its top edge: {100, 0} for a width of 200.
int16_t add_picture(content_collection &collection, const std::string &name, const content_bitmap &bitmap, bool centred)
{
    collection.bitmaps.push_back({name, bitmap});
    content_bitmap_instance instance;
    // Read after the push, so that it is the index of the bitmap just added.
    instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
    if (centred) instance.registration_point = {int16_t(bitmap.width / 2), 0};
    collection.instances.push_back(instance);
    return int16_t(collection.instances.size() - 1);
}

// Makes one frame per instance, in the order given. Sequences are numbered by the order of these
// calls, so moving a call changes the index of those after it. An empty list gives a sequence
// without frames.
void add_sequence(content_collection &collection, const std::string &name, const std::vector<int16_t> &instances)
{
    content_sequence sequence;
    sequence.name = name;
    for (int16_t instance : instances) sequence.frames.push_back({NONE, {instance}});
    collection.sequences.push_back(sequence);
}

// A sequence whose first row of its picture holds colour swatches, as the screens read their text colours.
void add_swatches(content_collection &collection, const std::string &name, const std::vector<byte> &colors)
{
    // The picture is one pixel high and as wide as the list, so the colour at position i is found
    // at x = i. The order of the list therefore matters to whoever reads it.
    content_bitmap swatches = flat(int16_t(colors.size()), 1, BLACK);
    for (size_t i = 0; i < colors.size(); ++i) swatches.pixels[i] = colors[i];
    add_sequence(collection, name, {add_picture(collection, name, swatches, false)});
}

// The frame sits 16 pixels in, which leaves a margin of the main colour outside it.
content_bitmap screen_picture(byte color, byte frame_color)
{
    content_bitmap bitmap = flat(SCREEN_WIDTH, SCREEN_HEIGHT, color);
    frame(bitmap, 16, frame_color);
    return bitmap;
}

content_dialog_item item(tag kind, int16_t id, rectangle2d bounds, const char *text = "")
{
    return {kind, id, bounds, text};
}

// Rectangles are given as top, left, bottom, right, hence the height before the width.
constexpr rectangle2d WHOLE_SCREEN = {0, 0, SCREEN_HEIGHT, SCREEN_WIDTH};

// The story text takes columns 24 to 360 and the map 380 to 620, so they do not overlap; both end
// above the button row, which starts at 446.
content_dialog prologue_dialog()
{
    content_dialog dialog;
    dialog.bounds = WHOLE_SCREEN;
    // Drawn in this order: the overlay beneath, the cover on top. The insets hang from their top centre, which puts
    // them half their height below the map item's top; the item reaches far enough below them for the caption.
    dialog.items = {
        item(DIALOG_BITMAP_TAG, _prologue_item_bottom_layer, WHOLE_SCREEN),
        item(DIALOG_BITMAP_TAG, _prologue_item_map, {60, 380, 320, 620}),
        item(PROLOGUE_CONTROL_TAG, _prologue_item_body_text, {60, 24, 440, 360}),
        item(DIALOG_STATIC_TEXT_ITEM_TAG, _prologue_item_header_text, {20, 24, 52, 620}),
        item(DIALOG_BUTTON_TAG, _prologue_item_ok, {446, 540, 470, 620}, "OK"),
        item(DIALOG_BITMAP_TAG, _prologue_item_top_layer, WHOLE_SCREEN),
    };
    return dialog;
}

// The buttons share one row from 430 to 454, with gaps of 10 pixels. From left to right they are
// Quit, Save Film, Skip, Restart, Revert and OK, which is not their order in the list. The report
// ends at 400, above them. The top layer comes last so that it is drawn over the rest.
content_dialog epilogue_dialog()
{
    content_dialog dialog;
    dialog.bounds = WHOLE_SCREEN;
    dialog.items = {
        item(POSTGAME_REPORT_CONTROL_TAG, _epilogue_item_report, {80, 40, 400, 600}),
        item(DIALOG_STATIC_TEXT_ITEM_TAG, _epilogue_item_victory_or_defeat, {24, 40, 60, 600}),
        item(DIALOG_BUTTON_TAG, _epilogue_item_ok, {430, 520, 454, 600}, "OK"),
        item(DIALOG_BUTTON_TAG, _epilogue_item_revert, {430, 430, 454, 510}, "Revert"),
        item(DIALOG_BUTTON_TAG, _epilogue_item_restart, {430, 340, 454, 420}, "Restart"),
        item(DIALOG_BUTTON_TAG, _epilogue_item_quit, {430, 40, 454, 120}, "Quit"),
        item(DIALOG_BUTTON_TAG, _epilogue_item_skip, {430, 250, 454, 330}, "Skip"),
        item(DIALOG_BUTTON_TAG, _epilogue_item_save_last_film, {430, 130, 454, 240}, "Save Film"),
        item(DIALOG_BITMAP_TAG, _epilogue_item_top_layer, WHOLE_SCREEN),
    };
    return dialog;
}

// A single text control of the same kind as the prologue's body text, 400 pixels wide with 120
// free on either side. There is no button.
content_dialog game_epilogue_dialog()
{
    content_dialog dialog;
    dialog.bounds = WHOLE_SCREEN;
    dialog.items = {item(PROLOGUE_CONTROL_TAG, _game_epilogue_body_text, {40, 120, 440, 520})};
    return dialog;
}

// Sequence 0 is the background and sequence 1 the two text colours, header first and then text.
content_collection game_epilogue_collection()
{
    content_collection collection;
    collection.colors = palette;
    add_sequence(collection, "night",
        {add_picture(collection, "night", screen_picture(EPILOGUE_NIGHT, SEA_BLUE), false)});
    add_swatches(collection, "story colours", {HEADER_GOLD, TEXT_IVORY});
    return collection;
}

} // namespace

// Lines end in carriage returns, as the text drawing breaks them; a line feed would draw as nothing.
content_tag make_text_tag(tag subgroup_tag, const char *name, const std::string &text)
{
    std::vector<byte> data(text.begin(), text.end());
    // The closing zero is part of the tag's data, so its size is one more than the length of the
    // text.
    data.push_back(0);
    return make_content_tag(STRING_DEFINITION_GROUP_TAG, subgroup_tag, name, std::move(data));
}

std::vector<content_tag> anylogue_screen_tags()
{
    // The dialogs come together with the pictures and text of the game epilogue. In the text, a
    // double carriage return leaves an empty line between paragraphs.
    return {
        make_dialog_definition_tag(PROLOGUE_DIALOG_TAG, "prologue", prologue_dialog()),
        make_dialog_definition_tag(EPILOGUE_DIALOG_TAG, "epilogue", epilogue_dialog()),
        make_dialog_definition_tag(GAME_EPILOGUE_DIALOG_TAG, "game epilogue", game_epilogue_dialog()),
        make_collection_tag(GAME_EPILOGUE_COLLECTION_TAG, "game epilogue", game_epilogue_collection()),
        make_text_tag(GAME_EPILOGUE_TEXT_TAG, "game epilogue",
            "The valley is quiet again.\r\rThe last of the raiders have gone back over the ridge, and the farms "
            "along the river are rebuilding.\r\rYour company is remembered in every village it passed through."),
    };
}

std::vector<content_tag> campaign_story_tags()
{
    content_collection pregame;
    pregame.colors = palette;
    content_bitmap small_map = screen_picture(LAND_GREEN, MAP_SAND);
    add_sequence(pregame, "small map", {add_picture(pregame, "small map", small_map, false)});
    // An empty sequence that holds index 1, so that the insets stay at 2, the text colours at 3
    // and the big map at 4. Removing it would shift all of them.
    add_sequence(pregame, "unused", {});
    std::vector<int16_t> insets;
    const byte inset_colors[] = {INSET_RED, INSET_TEAL, INSET_VIOLET};
    for (int i = 0; i < 3; ++i) {
        content_bitmap inset = flat(200, 150, inset_colors[i]);
        // With an inset of 0 the white border runs along the outer edge, so the insets stand out
        // from the map beneath them.
        frame(inset, 0, WHITE);
        insets.push_back(add_picture(pregame, "inset " + std::to_string(i), inset, true));
    }
    // The three insets become three frames of one sequence, in the order red, teal, violet.
    add_sequence(pregame, CAMPAIGN_INSET_TIMES, insets);
    add_swatches(pregame, "header and text", {HEADER_GOLD, TEXT_IVORY});
    add_sequence(pregame, "big map", {add_picture(pregame, "big map", screen_picture(SEA_BLUE, MAP_SAND), false)});

    // Sequence 0 is victory, 1 is defeat, and 2 holds the report's title, text and body colours in
    // that order. The two pictures differ in both fill and frame colour.
    content_collection postgame;
    postgame.colors = palette;
    add_sequence(postgame, "victory",
        {add_picture(postgame, "victory", screen_picture(VICTORY_BLUE, HEADER_GOLD), false)});
    add_sequence(postgame, "defeat", {add_picture(postgame, "defeat", screen_picture(DEFEAT_RED, BLACK), false)});
    add_swatches(postgame, "report", {REPORT_TITLE, REPORT_TEXT, REPORT_BODY});

    return {
        make_collection_tag(CAMPAIGN_PREGAME_COLLECTION_TAG, "campaign pregame", pregame),
        make_collection_tag(CAMPAIGN_POSTGAME_COLLECTION_TAG, "campaign postgame", postgame),
        make_text_tag(CAMPAIGN_STORYLINE_TAG, "campaign storyline",
            "Raiders have crossed the ridge.\r\rHold the valley until the river farms are safe, then march north "
            "to the old fort, where the second company waits."),
        make_string_list_tag(CAMPAIGN_CAPTIONS_TAG, "campaign captions", {"The river farms"}),
    };
}

} // namespace vesk
