// preferences_dialog_writer.cpp: the preferences and controls dialogs, laid out for a 640 x 480 screen, their
// backgrounds and their string lists.

#include "content/preferences_dialog_writer.h"

#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/tag_groups.h"
#include "shell/keybindings.h"

namespace vesk {

namespace {

// Describes two dialogs as plain lists of items and packs them, with their backgrounds and string
// lists, into content tags. Four small helpers turn an id, a rectangle and a label into an item;
// the two definition functions list those items, and preferences_dialog_tags gathers the results
// into one vector. Nothing is kept between calls, so the functions can be called alone and in any
// order. The background builder also serves the lobby and progress dialog writers.
constexpr tag PREFERENCES_DIALOG_TAG = make_tag("!prf");
constexpr tag NO_BLOOD_STRING_LIST_TAG = make_tag("innb");

// Bounds run top, left, bottom, right, measured from the dialog's own top-left corner: {8, 20, 28,
// 250} is 20 pixels high and 230 wide.
content_dialog_item text(int16_t id, rectangle2d bounds, const char *string)
{
    return {DIALOG_STATIC_TEXT_ITEM_TAG, id, bounds, string};
}
content_dialog_item button(int16_t id, rectangle2d bounds, const char *name)
{
    return {DIALOG_BUTTON_TAG, id, bounds, name};
}
content_dialog_item checkbox(int16_t id, rectangle2d bounds, const char *name)
{
    return {DIALOG_CHECKBOX_BUTTON_TAG, id, bounds, name};
}
// The arrows carry no label of their own, so each use sits two pixels right of a text or checkbox
// that names it: Frame Cap ends at 150 and its arrows start at 152.
content_dialog_item arrows(int16_t id, rectangle2d bounds)
{
    return {DIALOG_DOUBLE_ARROW_TAG, id, bounds, ""};
}

} // namespace

// A string's position is its action's number, so a name can be reworded but not removed or moved:
// dropping one would shift the names after it. There are 60 strings, 0 to 59.
std::vector<std::string> action_name_strings()
{
    // The reserved names hold their places: with 27 to 29 filled, Overhead Map stays string 30.
    return {"Orbit Left", "Orbit Right", "Move Forward", "Move Backward", "Turn Left", "Turn Right", "Move Left",
        "Move Right", "Zoom In", "Zoom Out", "Cancel Selection", "Rotate Formation", "Stop", "Select All",
        "Clear Preset", "Store Preset", "Center on Selection", "Scatter", "Retreat", "Attack", "Special Ability",
        "Rename Group", "Chat", "Detach Units", "Guard", "Recall Preset", "Preset Number", "Reserved 27", "Reserved 28",
        "Reserved 29", "Overhead Map", "Pause", "Ally Chat", "Show Chat", "Left Button", "Left Click",
        "Double Left Click", "Right Button", "Right Click", "Double Right Click", "Command", "Option", "Control",
        "Shift", "New Preset", "Held Preset", "Held Attack", "Key Repeat", "Orbit and Zoom", "Mouse Movement", "Taunt",
        "Rotate Clockwise", "Rotate Counterclockwise", "Inventory", "Choose Formation", "Hold Camera", "Held Zoom In",
        "Held Zoom Out", "Pointer", "Double Key"};
}

std::vector<std::string> preference_strings()
{
    // The text is a format whose arguments go in by position, so the order of the three matters:
    // F, Stop and Guard give "F" is bound to both Stop and Guard.
    return {"\"%s\" is bound to both %s and %s: give one of them another key."};
}

// The key rows are not listed as items. Two small empty texts mark where the columns start, 28
// down and 12 or 322 across, which leaves 380 pixels of height above the status line at 408.
content_dialog controls_dialog_definition()
{
    content_dialog dialog;
    // The dialog covers the whole screen, so here an item's coordinates are also its screen
    // coordinates.
    dialog.bounds = {0, 0, 480, 640};
    // Below the status line the controls stand in three tight bands that start near 428, 446 and
    // 464. The lowest items end at 478, so there is no room for a fourth band within the 480
    // pixels.
    dialog.items = {
        button(iKEYBINDINGS_OK, {462, 484, 478, 554}, "OK"),
        button(iKEYBINDINGS_CANCEL, {462, 562, 478, 632}, "Cancel"),
        text(iSTATUS_TEXT, {408, 12, 426, 628}, ""),
        // The two columns' top-left corners; hidden once the rows are laid out from them.
        text(iKEY_COLUMN1_TOP_LEFT, {28, 12, 40, 20}, ""),
        text(iKEY_COLUMN2_TOP_LEFT, {28, 322, 40, 330}, ""),
        text(iCONTROL_SET_TEXT, {430, 12, 446, 50}, "Set"),
        arrows(iCONTROL_SET_SELECTOR, {428, 52, 446, 172}),
        button(iREVERT_SET, {428, 178, 446, 248}, "Revert"),
        text(iRIGHT_CLICK_TEXT, {430, 258, 446, 330}, "Right Click"),
        arrows(iRIGHT_CLICK_ACTION_SELECTOR, {428, 332, 446, 452}),
        text(iWHEEL_TEXT, {430, 462, 446, 504}, "Wheel"),
        arrows(iWHEEL_ACTION_SELECTOR, {428, 506, 446, 630}),
        text(iCAPS_LOCK_TEXT, {448, 12, 462, 70}, "Caps Lock"),
        arrows(iCAPS_LOCK_ACTION_SELECTOR, {446, 72, 462, 192}),
        text(iHORIZ_MOVT_TEXT, {448, 200, 462, 270}, "Horizontal"),
        arrows(iHORIZ_MOVT_ACTION_SELECTOR, {446, 272, 462, 392}),
        checkbox(iMOUSE_MOVEMENT_ENABLED, {446, 400, 462, 478}, "Edge Move"),
        checkbox(iTOP_CORNERS_TURN_CAMERA, {446, 480, 462, 556}, "Top Turn"),
        checkbox(iBOTTOM_CORNERS_ORBIT_CAMERA, {446, 558, 462, 636}, "Low Orbit"),
        checkbox(iREVERSE_AXIS, {464, 12, 478, 80}, "Reverse"),
        checkbox(iLEFT_CLICK_GESTURE_DISABLED, {464, 82, 478, 166}, "No Gestures"),
        checkbox(iKRV_MOUSE_ACTIONS, {464, 168, 478, 246}, "Alt Mouse"),
        checkbox(iCONTROL_BAR_INVENTORY, {464, 248, 478, 330}, "Bar Items"),
        checkbox(iSYSTEM_KEY_LAYOUT, {464, 332, 478, 346}, "System Layout"),
        checkbox(iALTERNATE_PRESET_RECALL, {464, 348, 478, 480}, "Choose Formation"),
        text(30, {6, 12, 24, 628}, "Controls"),
    };
    return dialog;
}

// The ids are plain numbers and not positions: 6, 21, 23 and 31 are absent, so item 7 is the sixth
// in the list. Renumbering to close the gaps would break whatever looks an item up by its id.
content_dialog preferences_dialog_definition()
{
    content_dialog dialog;
    // The dialog is 400 high and 520 wide, centred on the screen: (480 - 400) / 2 = 40 and (640 -
    // 520) / 2 = 60. Items are placed from this corner, so they must fit within 400 by 520.
    dialog.bounds = {40, 60, 440, 580};
    // Sliders and string lists pass an empty string. A slider is named by a neighbour: the Gamma
    // text ends at 80 and slider 26 starts at 82, while the Sound button stands just above slider
    // 7.
    dialog.items = {
        button(1, {372, 330, 392, 410}, "OK"),
        button(2, {372, 420, 392, 500}, "Cancel"),
        button(3, {336, 20, 356, 200}, "Interface"),
        button(4, {336, 210, 356, 380}, "Configure Controls"),
        button(5, {336, 390, 356, 500}, "Gore Filter"),
        {DIALOG_SLIDER_CONTROL, 7, {34, 280, 50, 500}, ""},
        checkbox(8, {56, 280, 72, 500}, "Ambient Sounds"),
        checkbox(9, {250, 20, 266, 250}, "Subtitles"),
        checkbox(10, {76, 280, 92, 500}, "3D Audio"),
        checkbox(11, {96, 280, 112, 500}, "Menu Music"),
        checkbox(12, {34, 20, 50, 250}, "Landscape Textures"),
        checkbox(13, {54, 20, 70, 250}, "Landscape Filtering"),
        checkbox(14, {74, 20, 90, 250}, "Vertical Sync"),
        checkbox(15, {94, 20, 110, 250}, "Fog"),
        checkbox(16, {114, 20, 130, 250}, "Windowed"),
        checkbox(17, {134, 20, 150, 150}, "Frame Cap"),
        arrows(18, {134, 152, 150, 250}),
        text(19, {156, 20, 170, 150}, "Texture Cache"),
        arrows(20, {154, 152, 170, 250}),
        {DIALOG_STRING_LIST_TAG, 22, {120, 280, 180, 500}, ""},
        {DIALOG_STRING_LIST_TAG, 24, {186, 280, 246, 500}, ""},
        text(25, {176, 20, 190, 80}, "Gamma"),
        {DIALOG_SLIDER_CONTROL, 26, {174, 82, 190, 250}, ""},
        checkbox(27, {270, 20, 286, 250}, "Status Bar"),
        checkbox(28, {290, 20, 306, 250}, "Control Bar"),
        checkbox(29, {310, 20, 326, 250}, "Transparency"),
        checkbox(30, {250, 280, 266, 500}, "Multicore"),
        checkbox(32, {270, 280, 286, 500}, "Loose Formations"),
        checkbox(33, {290, 280, 306, 500}, "Facing Arrows"),
        checkbox(34, {310, 280, 326, 500}, "Selection Boxes"),
        checkbox(35, {250, 420, 266, 510}, "Stay Ready"),
        checkbox(36, {196, 20, 212, 250}, "Save Films"),
        button(37, {10, 280, 30, 500}, "Sound"),
        checkbox(38, {216, 20, 232, 250}, "32-Bit Colour"),
        checkbox(39, {232, 20, 248, 250}, "Sharp Sprites"),
        button(40, {372, 20, 392, 110}, "Help"),
        checkbox(41, {372, 120, 388, 320}, "Smooth Motion"),
        text(42, {8, 20, 28, 250}, "Preferences"),
    };
    return dialog;
}

content_tag make_dialog_background_collection_tag(tag subgroup_tag, const char *name)
{
    // This is a copy of its own, so cutting it down does not touch the art that other tags are
    // made from.
    content_collection art = dialog_elements_collection();
    // The braced list copies the chosen sequence before the assignment replaces the old list. Only
    // the sequences are cut; the rest of the art stays as it was.
    art.sequences = {art.sequences[DIALOG_ELEMENTS_BACKGROUND_SEQUENCE]};
    return make_collection_tag(subgroup_tag, name, art);
}

std::vector<content_tag> preferences_dialog_tags()
{
    // Each background takes the same subgroup tag as its dialog; the two differ in the kind of tag
    // made, a collection against a dialog definition.
    return {
        make_dialog_definition_tag(KEYBOARD_PREFS_DIALOG_TAG, "controls", controls_dialog_definition()),
        make_dialog_definition_tag(PREFERENCES_DIALOG_TAG, "preferences", preferences_dialog_definition()),
        make_dialog_background_collection_tag(KEYBOARD_PREFS_DIALOG_TAG, "controls background"),
        make_dialog_background_collection_tag(PREFERENCES_DIALOG_TAG, "preferences background"),
        make_string_list_tag(INTERNAL_ACTION_NAMES_TAG, "action names", action_name_strings()),
        make_string_list_tag(INTERNAL_MOUSE_MOVEMENT_NAMES, "mouse movement names",
            {"Ignored", "Move (Pan)", "Rotate", "Orbit"}),
        make_string_list_tag(INTERNAL_PREFERENCES_STRINGS, "preference strings", preference_strings()),
        make_string_list_tag(NO_BLOOD_STRING_LIST_TAG, "gore filter", {"Lock Gore Filter", "Unlock Gore Filter"}),
    };
}

} // namespace vesk
