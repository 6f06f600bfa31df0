// game_graphic_control.cpp: the game graphic item: a network game or film as a picture card, the map's pre-game
// picture behind the game's name, type, map and options, or the list of plugins it uses.

#include "dialogs/game_graphic_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/game_list_control.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_file_records.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "net/vesk_networking.h"
#include "world/mesh.h"

namespace vesk {

// Keeps one record per dialog item from the new verb to the dispose verb, fills it when a game is
// set and paints from it on the draw verb. Setting a game copies the description, opens its
// plugins, reads the map's header and takes a collection for the background; the text builders
// then work from that copy. Cards share collections through the table of live cards, so a card
// must go through release_collection before it takes another collection or is freed. The switches
// for the plugin view and the replay mark change what the next draw shows and leave the collection
// alone.
static const rgb_color pure_red = {65535, 0, 0, 0};

// The cards alive, so that a collection two cards show is deleted only when the last of them lets it go.
inline constexpr int MAXIMUM_GAME_GRAPHICS = 16;
static game_extra_data *live_game_graphics[MAXIMUM_GAME_GRAPHICS];

// A zeroed record and a released one both answer false, as 0 and NONE both stand for no
// collection.
static bool holds_collection(const game_extra_data *extra)
{
    return extra->collection_tag != TAG_NONE && extra->collection_tag != 0;
}

// Leaves the record without a collection, so a second call does nothing. If card A loaded a
// collection that card B shows too, releasing A hands the duty to delete it to B; releasing B then
// finds no other holder and deletes it. A collection that was loaded before a card took it has the
// flag clear and stays loaded.
static void release_collection(game_extra_data *extra)
{
    if (!holds_collection(extra)) return;
    game_extra_data *other_holder = nullptr;
    for (game_extra_data *other : live_game_graphics) {
        // With several other holders the last one in the table gets the duty. Which one it is does
        // not matter, since the duty moves on in the same way when that card lets go.
        if (other && other != extra && other->collection_tag == extra->collection_tag) other_holder = other;
    }
    if (other_holder) {
        // The collection stays for the other card, which deletes it in its turn.
        if (extra->loaded_collection) other_holder->loaded_collection = true;
    } else if (extra->loaded_collection) {
        delete_collection_tag(extra->collection_tag);
    }
    // Cleared last, because the search for other holders and the deletion above still read the
    // tag.
    extra->collection_tag = TAG_NONE;
    extra->loaded_collection = false;
}

// The collection's index when it shows a preview picture, else NONE.
static int16_t preview_collection(tag collection_tag)
{
    if (collection_tag == TAG_NONE || collection_tag == 0) return int16_t(NONE);
    // Looks among the loaded collections and loads nothing, so a collection that has gone since it
    // was taken gives NONE here and the caller draws without it.
    int16_t index = subgroup_tag_to_definition_index(&collection_definitions, collection_tag);
    if (index == NONE) return int16_t(NONE);
    return get_sequence_bitmap(index, _pregame_sequence_netgame_preview, 0, 0) ? index : int16_t(NONE);
}

// Loads the collection unless it is loaded already; whether it now shows a preview picture.
static bool take_collection(game_extra_data *extra, tag collection_tag)
{
    // Read before the next call, which may load the collection. Asked afterwards it would be true
    // even for a collection this card had just loaded, and the card would not know that it has to
    // delete it.
    bool was_loaded = subgroup_tag_to_definition_index(&collection_definitions, collection_tag) != NONE;
    if (try_definition_tag_to_index(&collection_definitions, collection_tag, false, false) == NONE) return false;
    // Both fields are set before the preview test, so that release_collection can undo the load
    // when the test fails. When the load itself fails, the fields stay as they were.
    extra->collection_tag = collection_tag;
    extra->loaded_collection = !was_loaded;
    if (preview_collection(collection_tag) != NONE) return true;
    release_collection(extra);
    return false;
}

static game_extra_data *game_extra(dialog_data *dialog, int16_t item_id)
{
    return static_cast<game_extra_data *>(get_dialog_item_extra_data(dialog, item_id));
}

// A read-only view of the item's own record. The dispose verb frees it, so the pointer must not be
// kept beyond the item's life.
const game_extra_data *get_game_graphic_extra(dialog_data *dialog, int16_t item_id)
{
    return game_extra(dialog, item_id);
}

// Gives the card a new game in a fixed order: copy, release the old picture, open the plugins,
// read the header, take the new picture. When the header cannot be read the card has no picture
// and a team count of 0, and the draw falls back to a plain black fill.
void set_game_control_description(dialog_data *dialog, int16_t item_id, const net_game_description *game)
{
    game_extra_data *extra = game_extra(dialog, item_id);
    if (!vassert_true(extra, "extra_data")) return;
    extra->game = *game;
    // The bit is dropped from the card's copy; the caller's description keeps it.
    extra->game.flags = uint16_t(extra->game.flags & ~_net_game_in_progress_flag);
    // The names may fill their fields to the last byte, and the text code below needs them to end
    // inside.
    extra->game.name[sizeof(extra->game.name) - 1] = 0;
    extra->game.map_name[sizeof(extra->game.map_name) - 1] = 0;
    extra->maximum_teams = 0;
    // Must come before take_collection, which overwrites the tag and the loaded flag and would
    // lose track of the collection the card still holds.
    release_collection(extra);
    const new_game_parameter_data &parameters = extra->game.parameters;
    // Opened before the header is read, since the map and its picture may come from these plugins.
    tag_file_plugins_open(parameters.plugin_data, parameters.plugin_count, true);
    mesh_header header;
    if (read_mesh_header(parameters.scenario_tag, &header)) {
        // The map's own collection is tried first. If there is none, or it fails to load or has no
        // preview picture, the internal solo collection is tried instead; if that fails too the
        // tag is left at NONE.
        tag pregame = header.pregame_collection_tag;
        if (pregame == TAG_NONE || !take_collection(extra, pregame))
            take_collection(extra, INTERNAL_SOLO_PREGAME_COLLECTION);
        extra->maximum_teams = header.team_count;
    }
    set_dialog_item_dirty(dialog, item_id);
}

void set_game_graphic_show_plugin_list(dialog_data *dialog, int16_t item_id, boolean show)
{
    // Does not mark the item dirty, unlike set_game_control_description, so the new view appears
    // whenever the item is next drawn.
    if (game_extra_data *extra = game_extra(dialog, item_id)) extra->show_plugins = show;
}

void set_game_graphic_is_replay(dialog_data *dialog, int16_t item_id, boolean is_replay)
{
    if (game_extra_data *extra = game_extra(dialog, item_id)) extra->is_replay = is_replay;
}

// ---------- texts

void game_graphic_version_text(const net_game_description *game, char *text, size_t size)
{
    // The two short versions are padded to three parts, so "1.3" becomes "v1.3.0". The format
    // keeps at most five characters of the version, which is just the length of "1.3.0".
    const char *version = gameplay_version_to_string(compute_gameplay_version(&game->parameters, int16_t(NONE)));
    if (strcmp(version, "1.3") == 0) version = "1.3.0";
    if (strcmp(version, "1.2") == 0) version = "1.2.0";
    slprintf(text, size, "v%.5s", version);
}

// Cuts what does not fit and keeps the text terminated: with a size of 8 and 5 characters present,
// strlcpy gets 3 bytes, which is two more characters and the terminator.
static void append_text(char *text, size_t size, const char *more)
{
    size_t length = strlen(text);
    if (length < size) strlcpy(text + length, more, size - length);
}

// For entries that take no values: the string is copied as it stands and not used as a format.
static void append_entry_line(char *text, size_t size, int16_t entry)
{
    append_text(text, size, get_game_option_string(entry));
    append_text(text, size, "\r");
}

// Level 2 adds no line. Other levels are looked up by number in the difficulty string list.
static void append_difficulty(char *text, size_t size, const new_game_parameter_data &parameters)
{
    if (parameters.difficulty_level == 2) return;
    const char *name = get_string_from_list(string_list_tag_to_string_index(DIFFICULTY_LEVEL_STRING_LIST_TAG),
        parameters.difficulty_level);
    char line[256];
    format_game_option(line, sizeof(line), _game_options_string_difficulty, "s", name);
    append_text(text, size, line);
    append_text(text, size, "\r");
}

void game_graphic_option_text(const game_extra_data *extra, char *text, size_t size)
{
    // Builds the option lines from the top down, one per "\r". A cooperative game gets a short set
    // and returns early, without time limits, scoring choices or starting locations.
    const new_game_parameter_data &parameters = extra->game.parameters;
    const uint32_t options = parameters.option_flags;
    const bool teams = options & _game_option_allow_multiplayer_teams_flag;
    char line[256];
    text[0] = 0;
    if (options & _game_option_cooperative_flag) {
        if (options & _game_option_allow_veterans_flag) append_entry_line(text, size, _game_options_string_veterans);
        if (teams && parameters.maximum_teams == -1) {
            slprintf(line, sizeof(line), "%s |i(random captain if none selected)|p\r",
                get_game_option_string(_game_options_string_teams_allowed));
            append_text(text, size, line);
        }
        if (options & _game_option_server_is_observer_flag)
            append_entry_line(text, size, _game_options_string_server_is_observer);
        // Reported when the flag is clear: the line tells the player what is missing, and a game
        // with the map allowed gets no line.
        if (!(options & _game_option_allow_overhead_map_flag))
            append_entry_line(text, size, _game_options_string_no_overhead_map);
        append_difficulty(text, size, parameters);
        return;
    }
    // Unit trading is listed just when there is also planning time; without it the flag is left
    // unmentioned.
    if (parameters.pregame_time_limit > 0 && (options & _game_option_allow_unit_trading_flag))
        append_entry_line(text, size, _game_options_string_unit_trading);
    if (options & _game_option_allow_veterans_flag) append_entry_line(text, size, _game_options_string_veterans);
    if (teams && parameters.maximum_teams == -1) append_entry_line(text, size, _game_options_string_teams_allowed);
    if (!(options & _game_option_allow_alliances_flag))
        append_entry_line(text, size, _game_options_string_no_alliances);
    if (options & _game_option_server_is_observer_flag)
        append_entry_line(text, size, _game_options_string_server_is_observer);
    if (!(options & _game_option_allow_overhead_map_flag))
        append_entry_line(text, size, _game_options_string_no_overhead_map);
    if (options & _game_option_deathmatch_flag) append_entry_line(text, size, _game_options_string_deathmatch_game);
    // A maximum of -1 was handled above with the plain teams line; another value, say 4, is
    // printed here as the maximum. One game therefore gets one of the two lines, not both.
    if (teams && parameters.maximum_teams != -1) {
        format_game_option(line, sizeof(line), _game_options_string_maximum_teams, "d", int(parameters.maximum_teams));
        append_text(text, size, line);
        append_text(text, size, "\r");
    }
    // Limits are held in ticks, 1800 to the minute, so 18000 prints as 10. A remainder below a
    // minute is dropped.
    format_game_option(line, sizeof(line), _game_options_string_time_limit, "d", int(parameters.time_limit / 1800));
    append_text(text, size, line);
    append_text(text, size, "\r");
    const int32_t planning = parameters.pregame_time_limit;
    if (planning >= 1800) {
        const char *entry = get_game_option_string(_game_options_string_planning_minutes);
        // With 30 ticks to the second, 2700 ticks give 1 minute and a remainder of 900, which is
        // 30 seconds.
        const int minutes = int(planning / 1800), seconds = int((planning % 1800) / 30);
        // The minutes and seconds form is built by hand and skips the entry's leading "%d", so the
        // entry must start with just that. With 1 minute and 30 seconds the line starts "1:30" and
        // goes on with the entry's own words. An entry worded otherwise shows whole minutes.
        if (seconds != 0 && strncmp(entry, "%d ", 3) == 0) {
            slprintf(line, sizeof(line), "%d:%2d%s", minutes, seconds, entry + 2);
        } else {
            format_game_option(line, sizeof(line), _game_options_string_planning_minutes, "d", minutes);
        }
        append_text(text, size, line);
        append_text(text, size, "\r");
    } else if (planning >= 1) {
        format_game_option(line, sizeof(line), _game_options_string_planning_seconds, "d", int(planning / 30));
        append_text(text, size, line);
        append_text(text, size, "\r");
    }
    append_difficulty(text, size, parameters);
    // Both branches start with an empty line, then give the map's team count as starting locations
    // or the warning about ranked play.
    if (enough_players_for_ranked_game()) {
        append_text(text, size, "\r");
        format_game_option(line, sizeof(line), _game_options_string_starting_locations, "d", int(extra->maximum_teams));
        append_text(text, size, line);
    } else {
        append_text(text, size, "\r");
        append_text(text, size, get_game_option_string(_game_options_string_ranked_warning));
    }
}

// ---------- drawing

bool game_graphic_plugin_text(const game_extra_data *extra, char *text, size_t size)
{
    text[0] = 0;
    const new_game_parameter_data &parameters = extra->game.parameters;
    if (parameters.plugin_count == 0) return false;
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t count = 0;
    // Turns the encoded list into plugin indexes; the array has room for as many as the encoding
    // may hold.
    tag_file_plugins_decode(indexes, &count, parameters.plugin_data, nullptr);
    if (count <= 0) return false;
    for (int16_t i = 0; i < count; ++i) {
        plugin_datum plugin;
        // Entries that cannot be looked up or are of another file type are passed over, so the
        // text may be shorter than the count, or even empty, while the answer is still true.
        if (!tag_file_indexed_plugin_get(indexes[i], &plugin) || plugin.type != _tag_file_type_plugin) continue;
        plugin.name[sizeof(plugin.name) - 1] = 0;
        // A plugin that carries no maps is marked.
        if (plugin.solo_entrypoints == 0 && plugin.multi_entrypoints == 0) append_text(text, size, "\xC6 ");
        append_text(text, size, plugin.name);
        append_text(text, size, "\r");
    }
    return true;
}

static void draw_plugin_view(bitmap_data *destination, const game_extra_data *extra, rectangle2d area)
{
    // Room for about 40 characters per plugin; append_text cuts the list short if long names need
    // more.
    char text[MAXIMUM_ENCODED_PLUGINS * 40 + 1];
    if (!game_graphic_plugin_text(extra, text, sizeof(text))) return;
    const int16_t font = get_interface_font_index(0);
    point2d origin = {0, 0};
    draw_string(destination, &origin, &area, nullptr, font, 1, &white, "Active Plugins:\r\r", _draw_string_shadow_flag,
        0);
    draw_string(destination, &origin, &area, nullptr, font, -1, &white, text,
        _draw_string_wrap_flag | _draw_string_shadow_flag, 0);
}

// Writes the texts from top to bottom, handing one origin from call to call so that a line follows
// the one before. The replay's version is drawn with no origin and against the full bounds, so it
// takes no room from the other lines.
static void draw_game_view(bitmap_data *destination, const game_extra_data *extra, const rectangle2d &bounds)
{
    const net_game_description &game = extra->game;
    const new_game_parameter_data &parameters = game.parameters;
    const int16_t font = get_interface_font_index(0);
    char text[1024];
    char line[256];
    // 3.
    if (extra->is_replay) {
        game_graphic_version_text(&game, line, sizeof(line));
        draw_string(destination, nullptr, &bounds, nullptr, font, 1, &pure_red, line,
            _draw_string_right_justified_flag | _draw_string_shadow_flag, 0);
    }
    rectangle2d area = bounds;
    inset_rectangle2d(&area, GAME_GRAPHIC_TEXT_INSET, GAME_GRAPHIC_TEXT_INSET);
    point2d origin = {0, 0};
    // 4.
    format_game_option(text, sizeof(text), _game_options_string_game, "s", game.name);
    append_text(text, sizeof(text), "\r");
    draw_string(destination, &origin, &area, nullptr, font, 1, &white, text, _draw_string_shadow_flag, 0);
    // 5.
    if (parameters.scoring != _game_scoring_custom) {
        format_game_option(text, sizeof(text), _game_options_string_type, "s",
            get_game_scoring_name(parameters.scoring));
        append_text(text, sizeof(text), "\r");
        draw_string(destination, &origin, &area, nullptr, font, -1, &white, text, _draw_string_shadow_flag, 0);
    }
    // 6.
    char map[256];
    const rgb_color *map_color = &white;
    // The map's name is chosen in order: the display name found through the game's plugin list, a
    // warning if plugins are missing, the name sent with the game, and last "ERROR". The warning
    // comes before the sent name, so a player learns of the missing plugins even when that name is
    // known.
    if (!get_mesh_display_name_in_plugin_list(parameters.scenario_tag, map, sizeof(map), parameters.plugin_data)) {
        // Just the number of missing plugins matters here; the entries are not read.
        missing_plugin_info missing[64];
        if (tag_file_plugins_decode_missing(parameters.plugin_data, int32_t(sizeof(parameters.plugin_data)), missing,
                64)
            > 0) {
            strlcpy(map, "|bWarning: Plugin(s) Not Found", sizeof(map));
            map_color = &pure_red;
        } else if (game.map_name[0]) {
            strlcpy(map, game.map_name, sizeof(map));
        } else {
            strlcpy(map, "ERROR", sizeof(map));
            map_color = &pure_red;
        }
    }
    format_game_option(line, sizeof(line), _game_options_string_game, "s", map);
    // The first flag wins: a game with both set shows the KRV mark alone.
    if (parameters.option_flags & _game_option_uses_krv_flag) {
        slprintf(text, sizeof(text), "|bKRV|i %s\r\r", line);
    } else if (parameters.option_flags & _game_option_uses_anticlump_flag) {
        slprintf(text, sizeof(text), "%s (anti-clump)\r\r", line);
    } else {
        slprintf(text, sizeof(text), "%s\r\r", line);
    }
    draw_string(destination, &origin, &area, nullptr, font, 0, map_color, text, _draw_string_shadow_flag, 0);
    // 7.
    game_graphic_option_text(extra, text, sizeof(text));
    draw_string(destination, &origin, &area, nullptr, font, -1, &white, text,
        _draw_string_wrap_flag | _draw_string_shadow_flag, 0);
}

static void draw_game_graphic(dialog_data *dialog, int16_t item_id, bitmap_data *destination)
{
    const game_extra_data *extra = game_extra(dialog, item_id);
    if (!extra) return;
    rectangle2d bounds;
    get_dialog_item_bounds(dialog, item_id, &bounds);
    // 1.
    int16_t collection = preview_collection(extra->collection_tag);
    if (collection != NONE) {
        rectangle2d frame = bounds;
        draw_bitmap_from_sequence(destination, collection, _pregame_sequence_netgame_preview, 0, 0, &frame, nullptr,
            nullptr, 0, 0, 0, 0);
    } else {
        fill_rectangle_clipped(destination, &black, &bounds, nullptr, 32768, nullptr);
    }
    // 2.
    if (extra->show_plugins) {
        rectangle2d area = bounds;
        inset_rectangle2d(&area, GAME_GRAPHIC_TEXT_INSET, GAME_GRAPHIC_TEXT_INSET);
        draw_plugin_view(destination, extra, area);
        return;
    }
    draw_game_view(destination, extra, bounds);
}

// Ties the record's life to the item: the new verb returns the pointer as the item's data, and the
// dispose verb gets it back in its parameters. Verbs not handled here go to the default handler.
intptr_t game_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *extra = static_cast<game_extra_data *>(calloc(1, sizeof(game_extra_data)));
        if (!extra) return 0;
        extra->collection_tag = TAG_NONE;
        // Entered in the table so that other cards can find this one when they release a shared
        // collection.
        for (game_extra_data *&slot : live_game_graphics) {
            if (!slot) {
                slot = extra;
                break;
            }
        }
        return reinterpret_cast<intptr_t>(extra);
    }
    case _control_new_completion_verb: return 0;
    case _control_dispose_verb: {
        auto *extra = static_cast<game_extra_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (extra) {
            // Released while the record is still whole, as the duty to delete may have to pass to
            // another card.
            release_collection(extra);
            for (game_extra_data *&slot : live_game_graphics) {
                // The slot is emptied before the memory is freed; otherwise another card's release
                // would read a freed record.
                if (slot == extra) slot = nullptr;
            }
            free(extra);
        }
        return 0;
    }
    case _control_draw_verb:
        draw_game_graphic(dialog, item_id, static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap);
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

} // namespace vesk
