// main_menu_writer.cpp: the front door's content, laid out for the menus' 640 x 480 screen and drawn in code.

#include "content/main_menu_writer.h"

#include <string>

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "shell/main_menu.h"
#include "shell/replay_manager.h"

namespace vesk {

namespace {

// Builds the dialogs and pictures of the main menu, the networking warning, the full-screen images
// and the film manager. Pictures are painted as indices into one palette: picture_palette puts a
// colour ramp after the dialog art's colours, and ramp turns a brightness level into an index
// there. menu_picture paints with those indices, add_picture stores the result in a collection,
// and one_frame_sequence makes it reachable as a sequence. main_menu_tags wraps all of it as tags.
constexpr int16_t BUTTON_LEFT = 256, BUTTON_TOP = 140, BUTTON_STEP = 32;
// The pictures' ramp follows the dialog art's palette: dark blue to pale gold.
constexpr int RAMP_SIZE = 64;

std::vector<rgb_color> picture_palette()
{
    std::vector<rgb_color> palette = dialog_art_palette();
    for (int i = 0; i < RAMP_SIZE; ++i) {
        // t runs from 0 to exactly 0xFFFF over the 64 steps. At the top, red is 0x1000 + 49149 and
        // green 0x1800 + 43690, both within 16 bits, while blue falls by 13107 from 0x5000 and so
        // stays above zero.
        const uint16_t t = uint16_t(i * 0xFFFF / (RAMP_SIZE - 1));
        palette.push_back({uint16_t(0x1000 + t / 4 * 3), uint16_t(0x1800 + t / 3 * 2), uint16_t(0x5000 - t / 5), 0});
    }
    return palette;
}

// Levels outside 0 to 63 are clamped to the ends, so a picture can't reach into the dialog art's
// colours. The index must fit a byte, so the dialog art's palette may hold at most 192 colours.
byte ramp(int i)
{
    const int first = int(dialog_art_palette().size());
    return byte(first + (i < 0 ? 0 : i >= RAMP_SIZE ? RAMP_SIZE - 1 : i));
}

// Bands of the ramp with a lighter title band at the top; where the middle is empty, index 0 is left there.
content_bitmap menu_picture(int16_t width, int16_t height, int16_t empty_margin)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            byte &pixel = bitmap.pixels[size_t(y) * size_t(width) + size_t(x)];
            // A margin of 0 means no hole at all. The hole is tested before the title band, so it
            // wins where the two overlap.
            const bool middle = empty_margin > 0 && x >= empty_margin && x < width - empty_margin && y >= empty_margin
                && y < height - empty_margin;
            if (middle) {
                pixel = 0;
                continue;
            }
            // The title band covers rows 24 to 95 and stays 120 pixels clear of both sides. Its
            // levels rise by one every 12 rows, from 56 to 61.
            const bool title = y >= 24 && y < 96 && x >= 120 && x < width - 120;
            const int band = (x / 40 + y / 40) % 2;
            // Outside the title the level climbs from 0 to 31 down the picture, and every other
            // 40-pixel square is 6 lighter. In a picture 480 rows high, x 40, y 240 gives 16, plus
            // 6 as (1 + 6) % 2 is 1, so level 22. The highest is 37, well below the title's 56.
            pixel = title ? ramp(RAMP_SIZE - 8 + (y - 24) / 12) : ramp(y * (RAMP_SIZE / 2) / height + band * 6);
        }
    }
    return bitmap;
}

content_sequence one_frame_sequence(const char *name, int16_t instance)
{
    content_sequence sequence;
    sequence.name = name;
    sequence.frames = {{NONE, {instance}}};
    return sequence;
}

// Gives the index of the instance, not of the bitmap, since frames refer to instances. Each index
// comes from its own list because a collection that already holds art may have different numbers
// of the two.
int16_t add_picture(content_collection &collection, const char *name, const content_bitmap &bitmap, bool run_length)
{
    collection.bitmaps.push_back({name, bitmap, run_length});
    content_bitmap_instance instance;
    instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
    collection.instances.push_back(instance);
    return int16_t(collection.instances.size() - 1);
}

// Takes top before left, as rectangles do, and works out the bottom and right edges; the height is
// the same for all buttons.
content_dialog_item button(int16_t id, int16_t top, int16_t left, int16_t width, const char *text)
{
    return {DIALOG_BUTTON_TAG, id, {top, left, int16_t(top + DIALOG_BUTTON_HEIGHT), int16_t(left + width)}, text};
}

content_dialog_item text(int16_t id, rectangle2d bounds, const char *string)
{
    return {DIALOG_STATIC_TEXT_ITEM_TAG, id, bounds, string};
}

} // namespace

content_dialog main_menu_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {0, 0, MAIN_MENU_HEIGHT, MAIN_MENU_WIDTH};
    dialog.items = {{DIALOG_BITMAP_TAG, iBACKGROUND, {0, 0, MAIN_MENU_HEIGHT, MAIN_MENU_WIDTH}, ""}};
    // Shown top to bottom in the order a player looks for them.
    const struct {
        int16_t item;
        const char *name;
    } rows[] = {{iNEW_GAME, "New Game"}, {iCONTINUE_GAME, "Continue"}, {iNETWORK_GAME, "Network Game"},
        {iREPLAY_GAME, "Films"}, {iTRAINING_MAP, "Training"}, {iREPLAY_INTRO, "Intro"}, {iPREFERENCES, "Preferences"},
        {iQUIT, "Quit"}};
    int16_t top = BUTTON_TOP;
    // Eight rows 32 pixels apart put New Game at 140, Continue at 172 and Quit at 364. A new row
    // moves those after it down by itself.
    for (const auto &row : rows) {
        dialog.items.push_back(button(row.item, top, BUTTON_LEFT, DIALOG_LONG_BUTTON_WIDTH, row.name));
        top = int16_t(top + BUTTON_STEP);
    }
    return dialog;
}

content_dialog networking_warning_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {170, 150, 310, 490};
    // The reason is left blank here, while the fixed heading above it carries its own text.
    dialog.items = {
        button(iNETWORKING_WARNING_OK, 104, 250, DIALOG_SHORT_BUTTON_WIDTH, "OK"),
        button(iNETWORKING_WARNING_DONT_WARN, 104, 20, DIALOG_LONG_BUTTON_WIDTH, "Don't Warn Again"),
        text(iREASON, {44, 20, 92, 320}, ""),
        text(4, {14, 20, 34, 320}, "Networking is not available."),
    };
    return dialog;
}

content_dialog image_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {0, 0, MAIN_MENU_HEIGHT, MAIN_MENU_WIDTH};
    dialog.items = {{DIALOG_BITMAP_TAG, iIMAGE, {0, 0, MAIN_MENU_HEIGHT, MAIN_MENU_WIDTH}, ""}};
    return dialog;
}

content_dialog replay_manager_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {40, 40, 440, 600};
    // The list of films fills the left side, with the chosen game's panel and player list to its
    // right. The buttons stand in two rows, at 310 and 364, with help texts between them at 336.
    dialog.items = {
        button(iBEGIN_REPLAY, 364, 440, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Begin"),
        button(iCANCEL_REPLAY, 364, 330, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Cancel"),
        {DIALOG_TAG_LIST_TAG, iRECORDINGS_TO_GET_LIST, {40, 16, 300, 236}, ""},
        text(iPROMPT, {14, 16, 34, 300}, "Choose a film to replay:"),
        {DIALOG_GAME_GRAPHIC_TAG, iGAME_PANEL, {40, 252, 200, 544}, ""},
        {DIALOG_PLAYER_LIST_TAG, iPLAYER_LIST, {210, 252, 300, 544}, ""},
        button(iSAVE_LAST_REPLAY, 310, 16, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Save Last"),
        button(iDELETE_REPLAY, 310, 126, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Delete"),
        button(iREPLAY_LAST_GAME, 364, 16, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Replay Last"),
        text(10, {336, 16, 356, 230}, "Keep the last game under a name."),
        text(11, {336, 252, 356, 544}, "The game and its players."),
        text(12, {388, 16, 400, 230}, ""),
        button(iRENAME_REPLAY, 310, 236, DIALOG_MEDIUM_BUTTON_WIDTH + 20, "Rename"),
    };
    return dialog;
}

content_collection main_menu_collection()
{
    content_collection art = dialog_elements_collection();
    // Copied by value, because the clear below destroys the sequence it comes from. The bitmaps
    // and instances are kept, so the indices in the copy still hold.
    const content_sequence long_button = art.sequences[DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE];
    // The longer palette begins with the dialog art's colours in their old places, so the button
    // pixels keep their look while the menu pictures can use the ramp.
    art.colors = picture_palette();
    art.sequences.clear();
    // In the same order as the dialog's rows. The count must match the names: a larger one would
    // leave null pointers, which a string can't be assigned from.
    static const char *const names[NUMBER_OF_MAIN_MENU_BUTTONS] = {"new game", "continue", "network game", "films",
        "training", "intro", "preferences", "quit"};
    for (const char *name : names) {
        content_sequence sequence = long_button;
        sequence.name = name;
        art.sequences.push_back(sequence);
    }
    // The two whole-screen pictures follow the button sequences, live before static. The live one
    // has an empty middle inside its frame and is the one stored with the run-length flag set.
    art.sequences.push_back(one_frame_sequence("live menu",
        add_picture(art, "live menu", menu_picture(MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT, MAIN_MENU_FRAME_WIDTH), true)));
    art.sequences.push_back(one_frame_sequence("static menu",
        add_picture(art, "static menu", menu_picture(MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT, 0), false)));
    return art;
}

content_collection prologue_screens_collection()
{
    content_collection art;
    // The whole palette is needed although no dialog art is used, since ramp counts its indices
    // from the end of the dialog art's colours.
    art.colors = picture_palette();
    art.sequences.push_back(one_frame_sequence("title",
        add_picture(art, "title", menu_picture(MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT, 0), false)));
    return art;
}

std::vector<content_tag> main_menu_tags()
{
    return {
        make_dialog_definition_tag(MAIN_MENU_DIALOG_TAG, "main menu", main_menu_dialog_definition()),
        make_collection_tag(MAIN_MENU_COLLECTION_TAG, "main menu", main_menu_collection()),
        make_dialog_definition_tag(FAILURE_LOADING_NETWORKING_DIALOG_TAG, "networking failure",
            networking_warning_dialog_definition()),
        make_dialog_definition_tag(IMAGES_DIALOG_TAG, "images", image_dialog_definition()),
        make_collection_tag(PROLOGUE_SCREENS_TAG, "prologue screens", prologue_screens_collection()),
        make_dialog_definition_tag(STANDARD_GET_REPLAY_TAG, "film manager", replay_manager_dialog_definition()),
        make_dialog_background_collection_tag(REPLAY_DIALOG_BACKGROUND_TAG, "film manager background"),
    };
}

} // namespace vesk
