// saved_games.cpp: a local game saved as its film so far with a picture, the camera and the console lines, and
// continued by replaying that film at full speed.
//
// A save never costs the player a game: it is written under UNFINISHED_SAVE_GAME_NAME and takes its own name, in
// place of an older save of that name, only once it is whole and reads back sound. A failure at any step removes it.

#include "shell/saved_games.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/snapshot_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/tag_pickers.h"
#include "net/net_module_manager.h"
#include "render/render.h"
#include "shell/game_states.h"
#include "shell/input_routing.h"
#include "shell/main_menu.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "units/monster_initializers.h"

namespace vesk {

// Turns a running local game into a saved game and back. Saving reads the header of the film being
// recorded, writes a new header, the picture section and the film's bytes into a new tag, ends it
// with the commands still in memory, reads the sections back and then gives the tag its name.
// Continuing checks those sections, starts a replay of the save and hands back the end time,
// camera and console lines. The two dialogs keep their state in small structs, separate from the
// controls. Revert relies on the last save's subgroup, which the recorder holds.
static const int32_t SAVE_GAME_COPY_BUFFER_SIZE = 65536;
// Bounds the static arrays the enumerations write into; saves found beyond this number are not
// considered.
static const int32_t MAXIMUM_SAVED_GAMES = 2048;

// Bytes for one pixel. An encoding a save can't hold, NONE among them, gives 0, and callers use
// that 0 as their refusal.
int32_t save_game_snapshot_pixel_size(int16_t encoding)
{
    switch (encoding) {
    case _save_game_snapshot_16bit_555:
    case _save_game_snapshot_16bit_565: return 2;
    case _save_game_snapshot_32bit: return 4;
    default: return 0;
    }
}

// A bitmap encoding without a counterpart here becomes NONE, which save_game_snapshot_pixel_size
// then turns into 0.
static int16_t snapshot_encoding_from_bitmap_encoding(int16_t encoding)
{
    switch (encoding) {
    case _16bit_555_encoding: return _save_game_snapshot_16bit_555;
    case _16bit_565_encoding: return _save_game_snapshot_16bit_565;
    case _32bit_encoding: return _save_game_snapshot_32bit;
    default: return int16_t(NONE);
    }
}

/* ---------- reading */

// The header and the saved-game section of a saved game, checked: nothing of it is used or allocated before.
static bool read_saved_game_sections(int32_t tag_index, recording_file_header *header, save_game_header *section)
{
    if (!read_recording_header_reporting(tag_index, header)) return false;
    int32_t data_size = tag_file_get_header_data_size(tag_index);
    // The tests run from left to right and stop at the first failure, so the section is read only
    // once the header says that it is there. The sum is taken in 64 bits because an offset near
    // the top of the 32-bit range would overflow.
    bool sound = header->type == _saved_game_recording_type && header->snapshot_offset == RECORDING_FILE_HEADER_SIZE
        && header->snapshot_length >= SAVE_GAME_HEADER_SIZE
        && int64_t(header->snapshot_offset) + SAVE_GAME_HEADER_SIZE <= data_size
        && tag_file_read(tag_index, header->snapshot_offset, SAVE_GAME_HEADER_SIZE, section);
    if (sound) {
        // The section is stored big-endian, so no field of it may be looked at before this swap.
        byte_swap_data("save_game_header", section, SAVE_GAME_HEADER_SIZE, 1, save_game_header_codes);
        int32_t pixel_size = save_game_snapshot_pixel_size(section->encoding);
        // The stored length must match the encoding exactly: with a 16-bit picture it is the
        // section's size plus two bytes for each pixel, with a 32-bit one plus four. After this,
        // code that reads the pixels can work out their size from the encoding alone.
        sound = section->snapshot_width == SAVE_GAME_SNAPSHOT_WIDTH
            && section->snapshot_height == SAVE_GAME_SNAPSHOT_HEIGHT && pixel_size
            && header->snapshot_length == SAVE_GAME_HEADER_SIZE + SAVE_GAME_SNAPSHOT_PIXELS * pixel_size
            && int64_t(header->snapshot_offset) + header->snapshot_length <= data_size;
    }
    if (!sound) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read save game header");
        return false;
    }
    // A damaged count or line is never read past the lines stored.
    if (section->cached_console_line_count < 0) section->cached_console_line_count = 0;
    if (section->cached_console_line_count > MAXIMUM_CACHED_CONSOLE_LINES) {
        section->cached_console_line_count = MAXIMUM_CACHED_CONSOLE_LINES;
    }
    for (cached_line &line : section->cached_console_text) line.text[CACHED_CONSOLE_LINE_LENGTH - 1] = 0;
    return true;
}

// Returns the pixels in host order in a malloc block that the caller frees, or null. The encoding
// handed back is one above the number stored. The three outputs are already set when the
// allocation or the read fails, so it is the returned pointer that tells success.
void *read_save_game_snapshot(int32_t tag_index, int16_t *width, int16_t *height, int16_t *encoding)
{
    recording_file_header header;
    save_game_header section;
    if (tag_index == NONE || !read_saved_game_sections(tag_index, &header, &section)) return nullptr;
    *width = section.snapshot_width;
    *height = section.snapshot_height;
    *encoding = int16_t(section.encoding + 1);
    int32_t pixel_size = save_game_snapshot_pixel_size(section.encoding);
    int32_t size = SAVE_GAME_SNAPSHOT_PIXELS * pixel_size;
    void *pixels = malloc(size_t(size));
    if (!pixels) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "Unable to allocate buffer for snapshot");
        return nullptr;
    }
    // The pixels lie directly behind the section, and read_saved_game_sections has already checked
    // that they end inside the data.
    if (!tag_file_read(tag_index, header.snapshot_offset + SAVE_GAME_HEADER_SIZE, size, pixels)) {
        free(pixels);
        error_message(_error_file_system_read, __FILE__, __LINE__,
            "unable to read the snapshot from the save game file");
        return nullptr;
    }
    byte_swap_memory("snapshot", pixels, SAVE_GAME_SNAPSHOT_PIXELS, pixel_size == 4 ? _4byte : _2byte);
    return pixels;
}

// A save still being written, or left behind half written, carries the unfinished name and so is
// neither shown nor continued.
static bool saved_game_is_listed(int32_t tag_index)
{
    const char *name = tag_file_name_get(tag_index);
    return name && strcmp(name, UNFINISHED_SAVE_GAME_NAME) != 0 && tag_file_get_header_subgroup(tag_index) != TAG_NONE;
}

// Fills the caller's array with at most maximum saves and returns how many. The limit is applied
// in the order of enumeration and the sort comes afterwards, so a small maximum does not give the
// first names of the alphabet. The static buffer is shared between calls.
int32_t get_valid_saved_games(int32_t *tag_indexes, int32_t maximum)
{
    static int32_t found[MAXIMUM_SAVED_GAMES];
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = SAVED_GAME_GROUP_TAG;
    int32_t count = tag_file_enumerate(&filter, found, MAXIMUM_SAVED_GAMES);
    int32_t kept = 0;
    for (int32_t i = 0; i < count && kept < maximum; i++) {
        if (saved_game_is_listed(found[i]) && valid_replay_or_save_version(found[i])) tag_indexes[kept++] = found[i];
    }
    // Upper and lower case count as the same. Saves whose names compare equal may come out in
    // either order, as qsort promises none.
    qsort(tag_indexes, size_t(kept), sizeof(int32_t), [](const void *a, const void *b) {
        return strcasecmp(tag_file_name_get(*static_cast<const int32_t *>(a)),
            tag_file_name_get(*static_cast<const int32_t *>(b)));
    });
    return kept;
}

// Stops at the first listed name and does not test its version, so it can answer without going
// through the rest.
bool save_game_exists()
{
    static int32_t found[MAXIMUM_SAVED_GAMES];
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = SAVED_GAME_GROUP_TAG;
    int32_t count = tag_file_enumerate(&filter, found, MAXIMUM_SAVED_GAMES);
    for (int32_t i = 0; i < count; i++) {
        if (saved_game_is_listed(found[i])) return true;
    }
    return false;
}

// The subgroup does not say which group it belongs to, so films are tried first and saved games
// second. An empty string when nothing is recorded or replayed, or when neither group has the tag.
const char *get_saved_game_name()
{
    tag subgroup = get_recording_subgroup();
    if (subgroup == TAG_NONE) return "";
    int32_t tag_index = tag_file_open(RECORDING_GROUP_TAG, subgroup);
    if (tag_index == NONE) tag_index = tag_file_open(SAVED_GAME_GROUP_TAG, subgroup);
    return tag_index == NONE ? "" : tag_file_name_get(tag_index);
}

/* ---------- the dialogs */

static bool name_has_visible_character(const char *name)
{
    for (const char *c = name; *c; c++) {
        // The cast matters where char is signed: a byte such as 0xE9 would be negative and count
        // as blank, but as unsigned it is 233 and lies above the space.
        if (static_cast<unsigned char>(*c) > ' ') return true;
    }
    return false;
}

// The one place where the name changes, so that save_enabled always belongs to the name held. The
// test is made on the copy, after a long name has been cut to fit.
void save_game_dialog_name_typed(save_game_dialog_state *state, const char *name)
{
    strlcpy(state->name, name, sizeof(state->name));
    state->save_enabled = name_has_visible_character(state->name);
}

void setup_save_game_dialog(save_game_dialog_state *state)
{
    const char *last = get_last_save_game_name();
    // The last name is offered again only for a save the player named. The prefix is compared
    // without its closing zero, so every autosave name matches, and an autosave is not suggested
    // for replacement.
    bool fresh = get_last_save_game_tag() == TAG_NONE || !last[0]
        || strncmp(last, AUTOSAVE_PREFIX, sizeof(AUTOSAVE_PREFIX) - 1) == 0;
    save_game_dialog_name_typed(state, fresh ? get_replay_string(_string_index_new_saved_game_filename) : last);
}

// Clicking a save offers its name for replacement. With no row selected, the name typed so far
// stays.
void save_game_dialog_list_clicked(save_game_dialog_state *state, int32_t tag_index)
{
    const char *name = tag_index == NONE ? nullptr : tag_file_name_get(tag_index);
    if (name) save_game_dialog_name_typed(state, name);
}

// True lets the dialog close. The question about replacing an older save is asked here, and a
// refusal keeps the dialog open with the name unchanged.
bool save_game_dialog_save_pressed(save_game_dialog_state *state)
{
    if (!state->save_enabled || !unique_name_or_desires_replacement(SAVED_GAME_GROUP_TAG, state->name)) return false;
    // The name must make a tag of its own: not emptied by the file-name rules, not the unfinished save's.
    char fixed[TAG_NAME_LENGTH + 1];
    // The rules are tried on a copy, so the player still sees the name as typed.
    // create_saved_game_from_snapshot applies them again to the name it uses.
    strlcpy(fixed, state->name, sizeof(fixed));
    fix_tag_file_name(fixed);
    if (!fixed[0] || strcasecmp(fixed, UNFINISHED_SAVE_GAME_NAME) == 0) {
        show_network_error("Please choose a different name.", "OK");
        return false;
    }
    return true;
}

// Each row carries its save's tag index as identifier, which is how a selection leads back to the
// save. Returns the save that is selected, the first by name, or NONE for an empty list.
int32_t setup_save_game_list(dialog_data *dialog)
{
    static int32_t saves[MAXIMUM_SAVED_GAMES];
    bitmap_empty_list(dialog, iFILES_TO_GET_LIST);
    int32_t count = get_valid_saved_games(saves, MAXIMUM_SAVED_GAMES);
    for (int32_t i = 0; i < count; i++) {
        if (add_string_to_list(dialog, iFILES_TO_GET_LIST, tag_file_name_get(saves[i]), saves[i], true) == NONE) break;
    }
    if (!count) return NONE;
    select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, saves[0]);
    return saves[0];
}

// Items 5 and 7 follow the list's selection.
static void show_selected_save(load_game_dialog_state *state)
{
    int32_t selected = get_string_list_selected_identifier(state->dialog, iFILES_TO_GET_LIST);
    // The date is looked up only when the selection has moved. Code that refills the list must
    // therefore set shown_tag to NONE first, as an index may stand for another save afterwards.
    if (selected == state->shown_tag) return;
    state->shown_tag = selected;
    const char *date = selected == NONE ? nullptr : get_tag_modification_date_string(selected);
    strlcpy(state->date, date ? date : "", sizeof(state->date));
}

void setup_load_game_dialog(load_game_dialog_state *state, dialog_data *dialog)
{
    state->dialog = dialog;
    // NONE and an empty date have to be in place before show_selected_save compares against them.
    state->shown_tag = NONE;
    state->date[0] = 0;
    setup_save_game_list(dialog);
    show_selected_save(state);
}

// Loading the selected save: a save that needs plugins not installed shows them and keeps the dialog open.
static bool load_selected_save(int32_t selected)
{
    recording_file_header header;
    // True lets the dialog close. No selection ends it with NONE, the same as a cancel, and a save
    // with an unreadable header is refused later by continue_saved_game_from_header.
    if (selected == NONE || !read_recording_header_reporting(selected, &header)) return true;
    missing_plugin_info missing[MAXIMUM_MISSING_PLUGINS_OF_A_SAVE];
    int16_t count = tag_file_plugins_decode_missing(header.game.parameters.plugin_data, NEW_GAME_PLUGIN_DATA_SIZE,
        missing, MAXIMUM_MISSING_PLUGINS_OF_A_SAVE);
    if (!count) return true;
    open_missing_plugins_dialog(missing, count, _called_from_local_dialog);
    return false;
}

// True ends the dialog, and *chosen is written only then. Every other hit, a load stopped by
// missing plugins included, returns false and leaves *chosen alone.
bool load_game_dialog_item_hit(load_game_dialog_state *state, int16_t item, int32_t *chosen)
{
    int32_t selected = get_string_list_selected_identifier(state->dialog, iFILES_TO_GET_LIST);
    switch (item) {
    case iLOAD_GAME:
        if (!load_selected_save(selected)) return false;
        *chosen = selected;
        return true;
    case iCANCEL_LOAD_GAME: *chosen = NONE; return true;
    case iFILES_TO_GET_LIST: show_selected_save(state); return false;
    case iDELETE_GAME:
        if (selected != NONE && sure_you_want_to_delete(selected, SAVED_GAME_GROUP_TAG)) {
            tag_file_delete(selected);
            setup_save_game_list(state->dialog);
            // After a deletion the newly selected save may have the index of the one just shown.
            // Resetting this makes its date be read all the same.
            state->shown_tag = NONE;
            show_selected_save(state);
        }
        return false;
    default: return false;
    }
}

namespace {

constexpr uint32_t SAVED_GAME_DIALOG_FLAGS = 24; // bevel, centred
constexpr word LIST_FLAGS_CLEARED_ON_SAVES = 256 | 32;
// These numbers agree with new_saved_game_dialog, which makes item 1 the default and item 2 the
// cancel item.
constexpr int16_t iSAVE_GAME = 1, iCANCEL_SAVE_GAME = 2;
constexpr tag SAVE_GAME_DIALOG_BACKGROUND_TAG = make_tag("insg");
constexpr tag INTERNAL_CONTINUE_SAVED_GAME_COLLECTION_TAG = make_tag("in#1");

int16_t (*saved_games_modal_step)(dialog_data *dialog) = nullptr;

int16_t run_step(dialog_data *dialog)
{
    return saved_games_modal_step ? saved_games_modal_step(dialog) : modal_dialog(dialog);
}

// A dialog only from a layout the game folder has, over its background when there is one.
dialog_data *new_saved_game_dialog(tag layout, tag background, int16_t sleep_time)
{
    // The bounds serve only to find out whether the layout exists.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(layout, &bounds)) return nullptr;
    dialog_data *dialog = new_dialog(layout, nullptr, nullptr, sleep_time, SAVED_GAME_DIALOG_FLAGS);
    if (!dialog) return nullptr;
    if (collection_definitions.count != NONE) {
        int16_t collection = try_definition_tag_to_index(&collection_definitions, background, false, false);
        if (collection != NONE) set_dialog_background(dialog, collection, 0);
    }
    set_default_dialog_item(dialog, 1);
    set_dialog_cancel_item(dialog, 2);
    // A double click on a save counts as a press of item 1.
    bitmap_set_listbox_doubleclick_itemhit(dialog, iFILES_TO_GET_LIST, 1);
    return dialog;
}

void show_save_name(dialog_data *dialog, const save_game_dialog_state *state)
{
    set_bitmap_dialog_edit_item_text(dialog, iSAVE_GAME_NAME, state->name);
    bitmap_set_item_enabled(dialog, iSAVE_GAME, state->save_enabled);
}

void show_load_selection(dialog_data *dialog, const load_game_dialog_state *state)
{
    set_snapshot_item_tag_header(dialog, iSNAPSHOT, state->shown_tag);
    set_bitmap_dialog_static_item_text(dialog, iDATE, state->date);
    set_dialog_item_dirty(dialog, iSNAPSHOT);
    set_dialog_item_dirty(dialog, iDATE);
}

} // namespace

void set_saved_games_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    saved_games_modal_step = step;
}

// Returns true with the chosen name, for which the caller must provide TAG_NAME_LENGTH + 1 bytes.
// False means either a cancel or a missing layout, and name is then untouched.
bool run_save_game_dialog(const bitmap_data *snapshot, char *name)
{
    dialog_data *dialog = new_saved_game_dialog(SAVE_GAME_DIALOG_TAG, SAVE_GAME_DIALOG_BACKGROUND_TAG, NONE);
    if (!dialog) return false;
    save_game_dialog_state state;
    setup_save_game_dialog(&state);
    setup_save_game_list(dialog);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iSAVE_GAME_NAME, TAG_NAME_LENGTH);
    show_save_name(dialog, &state);
    // The control is given only the address of the first row and no row length, so the rows must
    // follow one another without a gap. At two bytes a pixel, a row 100 pixels wide must take
    // exactly 200 bytes. A picture that doesn't fit this is left out, and the dialog works without
    // it.
    if (snapshot && snapshot->row_addresses[0]
        && snapshot->bytes_per_row
            == snapshot->width
                * save_game_snapshot_pixel_size(snapshot_encoding_from_bitmap_encoding(snapshot->encoding))) {
        set_snapshot_item_data(dialog, iSAVE_GAME_SNAPSHOT, snapshot->row_addresses[0], snapshot->width,
            snapshot->height, snapshot->encoding);
    }
    set_dialog_focus(dialog, iSAVE_GAME_NAME);
    bool chosen = false;
    for (;;) {
        const int16_t hit = run_step(dialog);
        char typed[TAG_NAME_LENGTH + 1];
        // The field is read after every hit and before the buttons are looked at, so that Save
        // judges the text now in the field and not an older copy.
        get_bitmap_dialog_edit_item_text(dialog, iSAVE_GAME_NAME, typed, int16_t(sizeof(typed)));
        if (strcmp(typed, state.name) != 0) {
            save_game_dialog_name_typed(&state, typed);
            bitmap_set_item_enabled(dialog, iSAVE_GAME, state.save_enabled);
        }
        if (hit == iSAVE_GAME) {
            // A refused name doesn't leave the loop, so the player can correct it.
            if (save_game_dialog_save_pressed(&state)) {
                strlcpy(name, state.name, TAG_NAME_LENGTH + 1);
                chosen = true;
                break;
            }
        } else if (hit == iCANCEL_SAVE_GAME) {
            break;
        } else if (hit == iSAVE_GAME_TAG_LIST) {
            save_game_dialog_list_clicked(&state, get_string_list_selected_identifier(dialog, iSAVE_GAME_TAG_LIST));
            show_save_name(dialog, &state);
        }
    }
    dispose_dialog(dialog);
    return chosen;
}

// Returns the tag index of the chosen save, or NONE after a cancel or without a layout. The save
// is only chosen here; starting it is left to the caller.
int32_t select_game_to_load_dialog()
{
    dialog_data *dialog = new_saved_game_dialog(STANDARD_GET_SAVEGAME_TAG, INTERNAL_CONTINUE_SAVED_GAME_COLLECTION_TAG,
        0);
    if (!dialog) return NONE;
    bitmap_set_list_flag(dialog, iFILES_TO_GET_LIST, LIST_FLAGS_CLEARED_ON_SAVES, false);
    load_game_dialog_state state;
    setup_load_game_dialog(&state, dialog);
    show_load_selection(dialog, &state);
    int32_t chosen = NONE;
    for (;;) {
        const int16_t hit = run_step(dialog);
        if (hit == NONE) continue;
        const int32_t shown = state.shown_tag;
        if (load_game_dialog_item_hit(&state, hit, &chosen)) break;
        // The picture and the date are set again only when the shown save changed. A deletion
        // always does so, because the index alone may not reveal the change.
        if (state.shown_tag != shown || hit == iDELETE_GAME) show_load_selection(dialog, &state);
    }
    dispose_dialog(dialog);
    return chosen;
}

/* ---------- saving */

bool can_save_game()
{
    // A save is made from the film in progress, so a game that is itself being replayed can't be
    // saved. Network games and the training map are excluded too.
    return game_.type == _game_type_local && get_new_game_data()->parameters.scenario_tag != TRAINING_MAP_TAG
        && get_recording_state() == _state_recording;
}

// Passing no name brings up the dialog. A cancel there also counts as true, so true does not prove
// that a save was made.
bool save_game()
{
    return can_save_game() && create_saved_game(nullptr);
}

// The snapshot's pixels in one run of rows, big-endian; null when the picture is not one a save can hold.
static byte *snapshot_pixels_for_save(const bitmap_data *snapshot, int16_t *encoding, int32_t *size)
{
    *encoding = snapshot_encoding_from_bitmap_encoding(snapshot->encoding);
    int32_t pixel_size = save_game_snapshot_pixel_size(*encoding);
    // A picture of other dimensions is refused and not scaled, since read_saved_game_sections
    // accepts only this one size.
    if (!pixel_size || snapshot->width != SAVE_GAME_SNAPSHOT_WIDTH || snapshot->height != SAVE_GAME_SNAPSHOT_HEIGHT) {
        return nullptr;
    }
    *size = SAVE_GAME_SNAPSHOT_PIXELS * pixel_size;
    byte *pixels = static_cast<byte *>(malloc(size_t(*size)));
    if (!pixels) return nullptr;
    int32_t row_size = SAVE_GAME_SNAPSHOT_WIDTH * pixel_size;
    for (int16_t row = 0; row < SAVE_GAME_SNAPSHOT_HEIGHT; row++) {
        // Each row is fetched through its own address, so gaps between the rows of the source
        // don't reach the save.
        memcpy(pixels + row * row_size, snapshot->row_addresses[row], size_t(row_size));
    }
    // Swapping twice restores the original, so this is the same call that read_save_game_snapshot
    // makes on the way back.
    byte_swap_memory("snapshot", pixels, SAVE_GAME_SNAPSHOT_PIXELS, pixel_size == 4 ? _4byte : _2byte);
    return pixels;
}

// The film's bytes from its veterans to its end, then the last block with the commands not yet written.
static bool copy_film_into_save(int32_t film, const recording_file_header *film_header, int32_t *save,
    const recording_file_header *save_header)
{
    int32_t film_size = tag_file_get_header_data_size(film);
    // Everything from the veterans onwards is copied unchanged. The picture section makes these
    // parts begin at a later offset in the save than in the film, so the two headers supply
    // separate starting points.
    int32_t length = film_size - film_header->monster_initializers_offset;
    byte *buffer = static_cast<byte *>(malloc(SAVE_GAME_COPY_BUFFER_SIZE));
    if (!buffer) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "Unable to allocate buffer for save game");
        return false;
    }
    bool copied = true;
    for (int32_t done = 0; copied && done < length; done += SAVE_GAME_COPY_BUFFER_SIZE) {
        // The last piece is cut to what remains: a length of 150000 goes in pieces of 65536, 65536
        // and 18928 bytes.
        int32_t piece = length - done < SAVE_GAME_COPY_BUFFER_SIZE ? length - done : SAVE_GAME_COPY_BUFFER_SIZE;
        if (!tag_file_read(film, film_header->monster_initializers_offset + done, piece, buffer)) {
            error_message(_error_file_system_read, __FILE__, __LINE__,
                "Unable to read the current recording for the save");
            copied = false;
        } else if (!tag_file_write(save, save_header->monster_initializers_offset + done, piece, buffer)) {
            error_message(_error_file_system_write, __FILE__, __LINE__,
                "Unable to write the recording up to this point");
            copied = false;
        }
    }
    free(buffer);
    if (!copied) return false;

    const byte *commands;
    int16_t size, count;
    // The recorder still holds the newest commands in memory. Without them the save would end some
    // time before the moment it was made.
    if (!vassert_true(get_unwritten_recording_commands(&commands, &size, &count),
            "recording_globals && recording_globals->state==_state_recording")) {
        return false;
    }
    // This block carries the flag that marks the end of the commands, so it is written even when
    // there are none waiting, with size and count 0.
    recording_block_header block = {_block_header_last_flag, size, count};
    int32_t offset = save_header->monster_initializers_offset + length;
    if (!tag_file_write_byte_swapped(save, offset, sizeof(block), 1, &block, recording_block_header_codes)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write block header to recording");
        return false;
    }
    // The commands are written as they lie in memory, without a swap, because they already have
    // the stored byte order.
    if (size && !tag_file_write(save, offset + int32_t(sizeof(block)), size, commands)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write command data to recording");
        return false;
    }
    return true;
}

// The film being recorded, NONE (reported) when there is none.
static int32_t current_film_tag()
{
    // Both tests are needed: the tag can also be found while a film is being replayed, and only
    // the recording state has unwritten commands to add.
    int32_t film = tag_file_open(RECORDING_GROUP_TAG, get_recording_subgroup());
    if (film == NONE || get_recording_state() != _state_recording) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the current recording tag");
        return NONE;
    }
    return film;
}

// Everything of a save behind the tag made for it; false reports its failure.
static bool write_saved_game(int32_t film, int32_t *save, const bitmap_data *snapshot)
{
    recording_file_header film_header;
    if (!read_recording_header_reporting(film, &film_header)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the old recording header");
        return false;
    }
    save_game_header section;
    // The whole struct goes into the save, so lines and bytes that nothing sets below must be zero
    // and not leftovers from the stack.
    memset(&section, 0, sizeof(section));
    section.snapshot_width = SAVE_GAME_SNAPSHOT_WIDTH;
    section.snapshot_height = SAVE_GAME_SNAPSHOT_HEIGHT;
    get_observer_location(&section.observer);
    section.zoom_factor = get_observer_zoom_factor();
    save_cached_console_text(section.cached_console_text, &section.cached_console_line_count);
    int32_t pixels_size = 0;
    // This also fills in section.encoding, so it must come before the section is written. A null
    // result covers a picture of the wrong kind as well as a failed allocation.
    byte *pixels = snapshot_pixels_for_save(snapshot, &section.encoding, &pixels_size);
    if (!pixels) {
        error_message(_error_unknown, __FILE__, __LINE__, "Unable to allocate the snapshot");
        return false;
    }

    // The film's own end time is still 0 while it records, so the present game time goes in
    // instead. Continuing hands this number back as the tick to replay to.
    bool written = write_recording_header(save, _saved_game_recording_type, &film_header.game, game_.game_time,
        film_header.monster_initializers_length, film_header.monster_placement_length,
        pixels_size + SAVE_GAME_HEADER_SIZE);
    if (!written)
        error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the new recording header");
    recording_file_header save_header;
    // write_recording_header works out where the sections go. Reading its result back gives the
    // offsets that the writes below and the copy of the film depend on.
    if (written && !tag_file_read(*save, 0, RECORDING_FILE_HEADER_SIZE, &save_header)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the new recording header");
        written = false;
    }
    if (written) {
        byte_swap_recording_header(&save_header);
        if (!tag_file_write_byte_swapped(save, save_header.snapshot_offset, SAVE_GAME_HEADER_SIZE, 1, &section,
                save_game_header_codes)) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the save game header header");
            written = false;
        } else if (!tag_file_write(save, save_header.snapshot_offset + SAVE_GAME_HEADER_SIZE, pixels_size, pixels)) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to game snapshot");
            written = false;
        }
    }
    // Freed here for success and failure alike; the copy that follows does not need the pixels.
    free(pixels);
    return written && copy_film_into_save(film, &film_header, save, &save_header);
}

// The whole save read back as a continue would read it.
static bool saved_game_reads_back(int32_t save)
{
    recording_file_header header;
    save_game_header section;
    // Runs the same checks that a continue starts with. A save that would be refused there never
    // gets to replace an older one.
    return read_saved_game_sections(save, &header, &section);
}

// The unfinished save takes its name, renamed over an older save of that name, which stays whole until then.
static bool name_saved_game(int32_t *save, const char *name)
{
    // The index is passed by address because the rename may change it; the caller uses the new
    // value afterwards.
    if (!tag_file_name_set_replacing(save, name)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to create a new save game file");
        return false;
    }
    return true;
}

bool create_saved_game(const char *name)
{
    // Tested before the screenshot, so that no picture is rendered for a game that can't be saved.
    if (current_film_tag() == NONE) return false;
    bitmap_data *snapshot = render_screenshot(SAVE_GAME_SNAPSHOT_WIDTH, SAVE_GAME_SNAPSHOT_HEIGHT);
    if (!snapshot) {
        error_message(_error_unknown, __FILE__, __LINE__, "Unable to allocate the snapshot");
        return false;
    }
    bool saved = create_saved_game_from_snapshot(name, snapshot);
    // The picture belongs to this method, and it is released whether the save worked or not.
    free(snapshot);
    return saved;
}

bool create_saved_game_from_snapshot(const char *name, const bitmap_data *snapshot)
{
    int32_t film = current_film_tag();
    if (film == NONE) return false;
    char chosen[TAG_NAME_LENGTH + 1];
    if (name) {
        strlcpy(chosen, name, sizeof(chosen));
    } else if (!run_save_game_dialog(snapshot, chosen)) {
        // A cancel is not a failure: nothing was written, and true keeps the caller from treating
        // it as one.
        return true;
    }
    // The name the save's file will have. One the file-name rules empty ("..", blanks) makes no saved game, and is
    // refused before anything is written.
    fix_tag_file_name(chosen);
    if (!chosen[0] || strcasecmp(chosen, UNFINISHED_SAVE_GAME_NAME) == 0) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to create a new save game file");
        return false;
    }

    // The random subgroup gives the new save an identity of its own, so it can exist beside an
    // older save of the same name until the rename.
    int32_t save = tag_file_new_with_random_subgroup_tag(SAVED_GAME_GROUP_TAG, UNFINISHED_SAVE_GAME_NAME,
        SAVE_GAME_VERSION_NUMBER);
    if (save == NONE) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to create a new save game file");
        return false;
    }
    // The order protects the older save: the new one is written, then read back, and only then
    // named. The first step to fail stops the rest.
    bool saved = write_saved_game(film, &save, snapshot) && saved_game_reads_back(save)
        && name_saved_game(&save, chosen);
    if (!saved) {
        // The remembered last save is not touched on this path, so a revert still leads to the
        // save before.
        tag_file_delete(save);
        return false;
    }
    // The name is asked of the tag itself, after the rename, so it is the one the save really has.
    set_last_save_game_name(tag_file_name_get(save));
    set_last_save_game_tag(tag_file_get_header_subgroup(save));
    return true;
}

bool autosave_game(boolean keeper)
{
    bool requested = autosave_for_new_level_hack;
    // The request is used up even when keeper is false, so it can't cause an autosave at some
    // later call.
    autosave_for_new_level_hack = false;
    if (!keeper || !requested) return false;
    char name[256];
    time_t now = time(nullptr);
    tm local;
    char when[64];
    // The time is written with dots, 14:07:09 as 14.07.09, since a colon is not allowed in file
    // names on every platform.
    strftime(when, sizeof(when), "%Y-%m-%d %H.%M.%S", localtime_r(&now, &local));
    csprintf(name, "%s%s", AUTOSAVE_PREFIX, when);
    // A name is given, so no dialog interrupts the game. The prefix in it is what
    // setup_save_game_dialog later recognizes.
    if (!create_saved_game(name)) return false;
    cprintf(false, "Autosave created.");
    return true;
}

/* ---------- continuing and reverting */

bool continue_saved_game_from_header(int32_t tag_index, new_game_data *data, int32_t *save_game_ticks,
    observer_location *observer, fixed *zoom_factor, cached_line *lines, int16_t *line_count)
{
    if (tag_index == NONE || !saved_game_is_listed(tag_index)) return false;
    recording_file_header header;
    save_game_header section;
    // Checked before the replay is started, so a damaged save is refused while data and the
    // outputs are still unchanged.
    if (!read_saved_game_sections(tag_index, &header, &section)) return false;
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    // False selects the saved-game group. On success data holds the saved game's setup, and the
    // caller still has to run the replay up to *save_game_ticks.
    if (!private_start_replay(subgroup, data, false)) return false;
    set_last_save_game_tag(subgroup);
    *save_game_ticks = header.recording_ending_time;
    *observer = section.observer;
    *zoom_factor = section.zoom_factor;
    // All the lines are copied, whatever the count, so the caller's array must have room for the
    // full set.
    memcpy(lines, section.cached_console_text, sizeof(section.cached_console_text));
    *line_count = section.cached_console_line_count;
    return true;
}

bool continue_saved_game(new_game_data *data, int32_t *save_game_ticks, observer_location *observer, fixed *zoom_factor,
    cached_line *lines, int16_t *line_count)
{
    int32_t tag_index = select_game_to_load_dialog();
    if (tag_index == NONE) return false;
    // Comes after the choice, so that cancelling the dialog leaves the game in progress and its
    // recording as they were.
    stop_recording();
    // Makes the next save dialog suggest this name. The subgroup is set separately, once the
    // replay has started.
    set_last_save_game_name(tag_file_name_get(tag_index));
    return continue_saved_game_from_header(tag_index, data, save_game_ticks, observer, zoom_factor, lines, line_count);
}

// Says only that a save is remembered. It may have been deleted since, which
// revert_to_last_saved_game finds out when it opens the tag.
bool could_revert_to_last_saved_game()
{
    return get_last_save_game_tag() != TAG_NONE;
}

void reset_last_saved_game()
{
    // The name may stay behind, since setup_save_game_dialog ignores it when there is no subgroup.
    set_last_save_game_tag(TAG_NONE);
}

bool revert_to_last_saved_game(new_game_data *data, int32_t *save_game_ticks, observer_location *observer,
    fixed *zoom_factor, cached_line *lines, int16_t *line_count)
{
    tag last = get_last_save_game_tag();
    int32_t tag_index = last == TAG_NONE ? NONE : tag_file_open(SAVED_GAME_GROUP_TAG, last);
    if (tag_index != NONE) {
        // Only done once the save has been found; without one, the recording is not stopped here.
        stop_recording();
        return continue_saved_game_from_header(tag_index, data, save_game_ticks, observer, zoom_factor, lines,
            line_count);
    }
    // Reached when no save is remembered or its tag no longer opens. The outputs are not written
    // on this path, and false tells the caller so.
    change_single_player_map(TAG_NONE, false);
    return false;
}

} // namespace vesk
