// game_parameters_dialog.cpp: the network game's parameters dialog.
//
// The items edit a working copy of the caller's description; the map, mapset, plugin, difficulty and gameplay items
// are the new game dialog's helpers over that copy's parameters. After every change the working copy is rebuilt and
// its final parameters (the plugins the game will load, the gameplay version's rules) are built from it, so that the
// description item always shows the game as it will be advertised. The caller's description changes only on OK.

#include "net/game_parameters_dialog.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_file_caches.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_text.h"
#include "interface/new_game_dialog.h"
#include "metaserver/metaserver_lib.h"
#include "net/network_preferences.h"
#include "net/vesk_networking.h"
#include "world/mesh.h"

namespace vesk {

using namespace ngp;

// Opens a modal dialog, loops on its item hits, and hands back an edited network game when OK is
// pressed. open_items loads the items from the working description. After a hit, handle_item
// adjusts which items are enabled and calls rebuild_game_description, which reads the items back
// into the working copy and derives the computed one. The items are therefore the source of truth
// while the dialog is open, and a value written only to the working copy is lost if an item stands
// for it. This table drives both directions for the plain checkboxes.
const game_option_item game_options[8] = {
    {iALLOW_MULTIPLAYER_TEAMS, _game_option_allow_multiplayer_teams_flag},
    {iALLOW_UNIT_TRADING, _game_option_allow_unit_trading_flag},
    {iALLOW_VETERAN_UNITS, _game_option_allow_veterans_flag},
    {iALLOW_ALLIANCES, _game_option_allow_alliances_flag},
    {iALLOW_OVERHEAD_MAP, _game_option_allow_overhead_map_flag},
    {iSERVER_IS_OBSERVER, _game_option_server_is_observer_flag},
    {iDEATHMATCH, _game_option_deathmatch_flag},
    {iSHOW_CUTSCENES, _game_option_netgame_cutscenes_flag},
};
// Pins the bit values, because option_flags is part of the parameters carried in the game
// description packet and is also stored in the preferences.
static_assert(_game_option_allow_multiplayer_teams_flag == 0x2 && _game_option_allow_unit_trading_flag == 0x10
    && _game_option_allow_veterans_flag == 0x20 && _game_option_allow_alliances_flag == 0x2000
    && _game_option_allow_overhead_map_flag == 0x4000 && _game_option_server_is_observer_flag == 0x10000
    && _game_option_deathmatch_flag == 0x100000 && _game_option_netgame_cutscenes_flag == 0x800);
// The header writes these two masks as the bare numbers 4 and 64 without including the game's flag
// definitions, so this check ties the numbers to the flags they stand for.
static_assert(_always_on_game_option_flags == _game_option_limited_visibility_flag
    && _non_usersettable_game_option_flags == _game_option_continuation_flag);

// open_items passes the row counts 3 and 5 as literals, and the header repeats them in its extern
// declarations, so adding or removing a row means changing all of these together. The last row's
// first number equals the maximum of its range, 18000 here and 810000 below.
const double_arrow_delta planning_time_double_arrow_deltas[3] = {{1800, 450}, {9000, 900}, {18000, 1800}};
const double_arrow_delta time_limit_double_arrow_deltas[5] = {{18000, 1800}, {36000, 3600}, {162000, 9000},
    {270000, 18000}, {810000, 90000}};

namespace {

constexpr uint32_t NETGAME_PARAMS_DIALOG_FLAGS = 24;
// Holding it while the dialog opens offers every gameplay version instead of the old-clients box.
constexpr int16_t GAMEPLAY_SELECTOR_KEY = _key_right_arrow;
static_assert(GAMEPLAY_SELECTOR_KEY == 75);
constexpr int16_t MINIMUM_PLAYERS = 1, MAXIMUM_PLAYERS = 16, MINIMUM_TEAMS = 2, MAXIMUM_TEAMS = 16;
// Stored as the scoring type whenever the cooperative flag is set, since the scoring list is
// hidden then and its selection is not read.
constexpr int16_t COOPERATIVE_SCORING = _game_scoring_custom;
static_assert(COOPERATIVE_SCORING == 13);

struct game_parameters_globals_data {
    bool answer_given_for_tests;
    net_game_description answer_for_tests;
};
game_parameters_globals_data game_parameters_globals = {};

// One open dialog: the working description the items edit and the computed one the description item shows.
struct netgame_params_run {
    // ngd_init is given a pointer to working.parameters, and rebuild_game_description asserts that
    // ngd.params still points there. The run must therefore stay where it is once the dialog is
    // open; a copy would point into the old one.
    ngd_data ngd;
    dialog_data *dialog;
    // Holds the player's own choices; this copy's parameters, not the computed ones, go to the
    // preferences.
    net_game_description working;
    net_game_description computed;
    // Read once at opening, so the time limits, scoring types and hidden items stay consistent for
    // the life of the dialog.
    boolean ranked;
};

bool in_ranked_room()
{
    return current_metaserver_room_is_ranked();
}

bool checked(dialog_data *dialog, int16_t item_id)
{
    return get_checkbox_state(dialog, item_id);
}

// Asks the working parameters rather than the checkbox. iCOOPERATIVE_PLAY is not in game_options,
// so rebuild_game_description never copies that box into the flags; the item is handed to ngd_init
// together with these parameters.
bool cooperative(const netgame_params_run *run)
{
    return run->working.parameters.option_flags & _game_option_cooperative_flag;
}

void set_option(uint32_t *options, uint32_t flag, bool on)
{
    *options = on ? *options | flag : *options & ~flag;
}

// False means there is no entry point to use, and callers then fall back to a mask, flags or team
// count of 0 or keep the previous map.
bool selected_map(netgame_params_run *run, full_entry_point *entry_point)
{
    return get_entry_point_list_item_data(run->dialog, iMAP, int16_t(NONE), entry_point);
}

// Empties and refills the list with the types the selected map allows, then tries to select the
// wanted one. If the map does not offer it, the first enabled type is taken instead, so changing
// maps may change the scoring. Without a map the mask is 0.
void fill_scoring_list(netgame_params_run *run, int16_t scoring)
{
    full_entry_point entry_point = {};
    uint32_t mask = selected_map(run, &entry_point) ? netgame_scoring_mask(entry_point.mesh_flags, run->ranked) : 0;
    bitmap_empty_list(run->dialog, iSCORING);
    append_strings_to_list_with_mask(run->dialog, iSCORING, NET_GAME_SCORING_LIST, mask, false);
    if (!select_string_list_by_identifier(run->dialog, iSCORING, scoring)) {
        select_string_list_first_enabled_item(run->dialog, iSCORING);
    }
}

// Adapts the items that depend on the map: scoring list, unit trading, veterans and the team
// arrow's upper bound. It changes only dialog items, so callers follow it with
// rebuild_game_description to bring the result into the working copy.
void setup_dialog_for_current_map(netgame_params_run *run)
{
    dialog_data *dialog = run->dialog;
    // The selection has to be read before fill_scoring_list empties the list. With nothing
    // selected, the working copy's scoring type is the one to keep.
    int32_t scoring = get_string_list_selected_identifier(dialog, iSCORING);
    if (scoring == NONE) scoring = run->working.parameters.scoring;
    fill_scoring_list(run, int16_t(scoring));

    full_entry_point entry_point = {};
    const bool map_selected = selected_map(run, &entry_point);
    const uint32_t mesh_flags = map_selected ? entry_point.mesh_flags : 0;
    // Unit trading needs both a map that supports it and planning time, which is why the planning
    // checkbox also leads here.
    bitmap_set_item_enabled(dialog, iALLOW_UNIT_TRADING,
        (mesh_flags & _mesh_supports_unit_trading_flag) && checked(dialog, iPLANNING_TIME_CHECK_BOX));
    bitmap_set_item_enabled(dialog, iALLOW_VETERAN_UNITS, (mesh_flags & _mesh_supports_veterans_flag) != 0);

    // Left uninitialised on purpose of the next line: the team count is taken from it only when a
    // map is selected and its header was read, and is 0 otherwise.
    mesh_header header;
    int32_t team_count = map_selected && read_mesh_header(entry_point.subgroup_tag, &header) ? header.team_count : 0;
    set_double_arrow_control_value(dialog, iMAXIMUM_TEAMS_DOUBLE_ARROW, MINIMUM_TEAMS, team_count, -1);
}

// Switches items between the two kinds of game. A cooperative game hides scoring and shows the
// cutscene box, and has no time limit, planning time, alliances or team limit to edit. Otherwise
// the scoring items return, and the arrows follow their checkboxes.
void sync_dialog_with_cooperative_checkbox(netgame_params_run *run)
{
    dialog_data *dialog = run->dialog;
    const bool coop = cooperative(run);
    bitmap_set_item_visible(dialog, iSCORING_STATIC_TEXT, !coop);
    bitmap_set_item_visible(dialog, iSCORING, !coop);
    bitmap_set_item_visible(dialog, iSHOW_CUTSCENES, coop);
    if (coop) {
        for (int16_t item : {iTIME_LIMIT_STATIC_TEXT, iTIME_LIMIT_DOUBLE_ARROW, iALLOW_ALLIANCES, iALLOW_UNIT_TRADING,
                 iPLANNING_TIME_CHECK_BOX, iPLANNING_TIME_DOUBLE_ARROW, iMAXIMUM_TEAMS_CHECK_BOX,
                 iMAXIMUM_TEAMS_DOUBLE_ARROW, iDEATHMATCH}) {
            bitmap_set_item_enabled(dialog, item, false);
        }
        bitmap_set_item_enabled(dialog, iALLOW_MULTIPLAYER_TEAMS, true);
        run->working.parameters.option_flags &= ~_game_option_deathmatch_flag;
        return;
    }
    for (int16_t item : {iTIME_LIMIT_STATIC_TEXT, iTIME_LIMIT_DOUBLE_ARROW, iALLOW_ALLIANCES}) {
        bitmap_set_item_enabled(dialog, item, true);
    }
    const bool planning = checked(dialog, iPLANNING_TIME_CHECK_BOX);
    bitmap_set_item_enabled(dialog, iALLOW_UNIT_TRADING, planning);
    bitmap_set_item_enabled(dialog, iPLANNING_TIME_CHECK_BOX, true);
    bitmap_set_item_enabled(dialog, iPLANNING_TIME_DOUBLE_ARROW, planning);
    bitmap_set_item_enabled(dialog, iALLOW_MULTIPLAYER_TEAMS, true);
    const bool teams = checked(dialog, iALLOW_MULTIPLAYER_TEAMS);
    bitmap_set_item_enabled(dialog, iMAXIMUM_TEAMS_CHECK_BOX, teams);
    // The team limit needs two boxes: teams must be allowed at all, and the limit must be switched
    // on. handle_item applies the same condition when either box is hit.
    bitmap_set_item_enabled(dialog, iMAXIMUM_TEAMS_DOUBLE_ARROW, teams && checked(dialog, iMAXIMUM_TEAMS_CHECK_BOX));
    bitmap_set_item_enabled(dialog, iDEATHMATCH, true);
}

// Reads the items into the working description, then builds the computed one and shows it. Since
// it overwrites the working name, password, options and limits from the items, these must already
// be filled in when it runs.
void rebuild_game_description(netgame_params_run *run)
{
    dialog_data *dialog = run->dialog;
    net_game_description *description = &run->working;
    new_game_parameter_data *parameters = &description->parameters;
    VESK_CHECK(_assertion_plain, run->ngd.params == &description->parameters, "ngd->params == &description->parameters",
        nullptr);

    get_bitmap_dialog_edit_item_text(dialog, iNAME, description->name, int16_t(sizeof(description->name)));
    get_bitmap_dialog_edit_item_text(dialog, iPASSWORD, description->password, int16_t(sizeof(description->password)));

    for (const game_option_item &option : game_options) {
        set_option(&parameters->option_flags, option.flag, checked(dialog, option.item));
    }
    // A disabled item counts as off whatever its box reads. With unit trading ticked the loop sets
    // 0x10, but if the item is disabled because planning time is off, the bit is cleared again
    // here. The observer box has no such line, because autohosting disables it while its option
    // must stay on.
    if (!bitmap_get_item_enabled(dialog, iALLOW_VETERAN_UNITS))
        parameters->option_flags &= ~_game_option_allow_veterans_flag;
    if (!bitmap_get_item_enabled(dialog, iALLOW_UNIT_TRADING))
        parameters->option_flags &= ~_game_option_allow_unit_trading_flag;
    if (!bitmap_get_item_enabled(dialog, iDEATHMATCH)) parameters->option_flags &= ~_game_option_deathmatch_flag;

    // -1 stands for no team limit, and open_items turns it back into an unticked box.
    parameters->maximum_teams = checked(dialog, iALLOW_MULTIPLAYER_TEAMS) && checked(dialog, iMAXIMUM_TEAMS_CHECK_BOX)
        ? int16_t(get_double_arrow_control_value(dialog, iMAXIMUM_TEAMS_DOUBLE_ARROW))
        : int16_t(-1);
    parameters->maximum_players = int16_t(get_double_arrow_control_value(dialog, iMAXIMUM_PLAYERS_DOUBLE_ARROW));
    full_entry_point entry_point = {};
    // Without a selected map the scenario tag stays as it was.
    if (selected_map(run, &entry_point)) {
        parameters->scenario_tag = entry_point.subgroup_tag;
        strlcpy(description->map_name, entry_point.printed_name, sizeof(description->map_name));
    }

    // Cooperative games get fixed rules in place of the item values. The arrows are not touched,
    // so turning cooperative play off again picks the time limits up from them.
    if (cooperative(run)) {
        parameters->scoring = COOPERATIVE_SCORING;
        parameters->time_limit = -1;
        parameters->pregame_time_limit = 0;
    } else {
        int32_t scoring = get_string_list_selected_identifier(dialog, iSCORING);
        if (scoring != NONE) parameters->scoring = int16_t(scoring);
        parameters->time_limit = get_double_arrow_control_value(dialog, iTIME_LIMIT_DOUBLE_ARROW);
        // 0 stands for no planning time, and open_items shows it as an unticked box.
        parameters->pregame_time_limit = checked(dialog, iPLANNING_TIME_CHECK_BOX)
            ? get_double_arrow_control_value(dialog, iPLANNING_TIME_DOUBLE_ARROW)
            : 0;
    }

    // The builder clears the record it fills, so it is given copies of what it reads from it.
    const net_game_description source = *description;
    build_net_game_description(description, source.name, source.password, &source.parameters, source.port, source.flags,
        source.player_count);

    // Starts from the working copy so that the description item still has parameters to show when
    // the build fails. The built parameters go only into the computed copy; writing them back
    // would replace the player's choices with derived values.
    run->computed = *description;
    new_game_parameter_data built;
    if (ngd_build_game(&run->ngd, &built, int16_t(get_minimum_gameplay_version_for_game_settings(parameters)), false)) {
        run->computed.parameters = built;
    }
    set_game_control_description(dialog, iGAME_DESCRIPTION, &run->computed);
}

// Offers every gameplay version in place of the old-clients box, with its label.
void add_gameplay_version_selector(dialog_data *dialog)
{
    rectangle2d box;
    get_dialog_item_bounds(dialog, iALLOW_OLD_CLIENTS, &box);
    // The control takes over the old-clients item number, the one open_items passes to ngd_init,
    // so this has to run first. With a box from left 100 to right 200, the arrow spans 173 to 303
    // and the label 105 to 169, leaving four pixels between them.
    rectangle2d selector = {box.top, int16_t(box.left + 73), box.bottom, int16_t(box.right + 73 + 30)};
    new_unpressed_control(dialog, DIALOG_DOUBLE_ARROW_TAG, iALLOW_OLD_CLIENTS, &selector, "test");
    set_double_arrow_direction(dialog, iALLOW_OLD_CLIENTS, true);
    rectangle2d label = {int16_t(box.top + 2), int16_t(box.left + 5), int16_t(box.bottom + 2), int16_t(box.left + 69)};
    new_unpressed_control(dialog, DIALOG_STATIC_TEXT_ITEM_TAG, iGAMEPLAY_LABEL, &label, "Gameplay:");
}

void set_time_arrows(dialog_data *dialog, int16_t item_id, int32_t minimum, int32_t maximum, int32_t value,
    const double_arrow_delta *deltas, int16_t delta_count)
{
    set_double_arrow_control_value(dialog, item_id, minimum, maximum, value);
    set_double_arrow_control_delta(dialog, item_id, delta_count, deltas);
    set_double_arrow_control_format_proc(dialog, item_id, double_arrow_time_format);
}

// Opening steps 5 to 16, once the dialog exists and the working description holds the parameters to show.
boolean open_items(netgame_params_run *run, uint32_t chosen_mapset_checksum, int16_t gameplay_selector_value)
{
    dialog_data *dialog = run->dialog;
    new_game_parameter_data *parameters = &run->working.parameters;

    // One less than the buffer, which leaves room for the terminating null.
    set_bitmap_dialog_edit_item_maximum_length(dialog, iNAME, NETGAME_NAME_LENGTH - 1);
    set_bitmap_dialog_edit_item_text(dialog, iNAME, run->working.name);
    select_bitmap_dialog_edit_item_text(dialog, iNAME, 0, NETGAME_NAME_LENGTH);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iPASSWORD, NETGAME_PASSWORD_LENGTH - 1);
    set_bitmap_dialog_edit_item_text(dialog, iPASSWORD, run->working.password);
    // The arrow's range begins at 1, but the dialog opens showing at least 2 players.
    if (parameters->maximum_players < 2) parameters->maximum_players = 2;

    bitmap_set_list_flag(dialog, iMAP, _list_has_shaded_background_flag, true);
    bitmap_set_list_flag(dialog, iSCORING, _list_cant_lose_selection_flag, true);
    bitmap_set_list_flag(dialog, iSCORING, _list_has_shaded_background_flag, true);

    // An autohosting machine is made an observer and the player cannot undo it. The button flag is
    // set before the item is disabled, so the box stays ticked and rebuild_game_description keeps
    // reading the option as on.
    if (get_vesk_networking_globals()->autohost_on) {
        set_button_control_flags(dialog, iSERVER_IS_OBSERVER,
            get_button_control_flags(dialog, iSERVER_IS_OBSERVER) | _button_control_stays_checked_when_disabled_flag);
        set_checkbox_state(dialog, iSERVER_IS_OBSERVER, true);
        parameters->option_flags |= _game_option_server_is_observer_flag;
        bitmap_set_item_enabled(dialog, iSERVER_IS_OBSERVER, false);
    }

    // Hiding the two items is not enough, since a stored description or the preferences may carry
    // the flags. They are cleared here, before ngd_init receives the parameters and before the
    // checkboxes are set from them.
    const bool restricted = run->ranked || shell_runs_network_games_only();
    bitmap_set_item_visible(dialog, iCOOPERATIVE_PLAY, !restricted);
    bitmap_set_item_visible(dialog, iDEATHMATCH, !restricted);
    if (restricted) parameters->option_flags &= ~(_game_option_cooperative_flag | _game_option_deathmatch_flag);

    const uint32_t right_justified = _draw_string_right_justified_flag | _draw_string_shadow_flag;
    set_dialog_static_item_text_appearance(dialog, iNAME_STATIC_TEXT, -1, NONE, nullptr, right_justified);
    set_dialog_static_item_text_appearance(dialog, iPASSWORD_STATIC_TEXT, -1, NONE, nullptr, right_justified);
    rgb_color label_color;
    get_dialog_color(&label_color, 2);
    for (int16_t label : {iTIME_LIMIT_STATIC_TEXT, iMAXIMUM_PLAYERS_STATIC_TEXT}) {
        set_dialog_static_item_text_appearance(dialog, label, -1, NONE, &label_color, _draw_string_shadow_flag);
    }

    // Binds the helper to the working parameters and to this dialog's item numbers. The scoring
    // and map setup further down read the selection of iMAP, one of the items passed here, so they
    // have to follow this call.
    ngd_init(&run->ngd, dialog, parameters, true, chosen_mapset_checksum, gameplay_selector_value, iCOOPERATIVE_PLAY,
        iMAP, ngp::iMAPSETS_STATIC_TEXT, ngp::iMAPSETS_LIST, iMAPSETS_FILTER, ngp::iACTIVE_TAGSETS_LIST,
        iCHOOSE_PLUGINS_BUTTON, iPLUGIN_ICON, iPLUGIN_BANNER, iDIFFICULTY, iDIFFICULTY_DOUBLE_ARROW,
        iDIFFICULTY_DESCRIPTION, iANTICLUMP, iKRV, iALLOW_OLD_CLIENTS);

    set_checkbox_state(dialog, iPLANNING_TIME_CHECK_BOX, parameters->pregame_time_limit != 0);
    set_time_arrows(dialog, iPLANNING_TIME_DOUBLE_ARROW, MINIMUM_PLANNING_TIME, MAXIMUM_PLANNING_TIME,
        parameters->pregame_time_limit, planning_time_double_arrow_deltas, 3);

    // Brings a stored limit into range. A cooperative game stores -1, which opens as 1800, or as
    // 10800 in a ranked room; 900000 would open as 810000.
    const int32_t minimum_time = run->ranked ? MINIMUM_RANKED_TIME_LIMIT : MINIMUM_TIME_LIMIT;
    int32_t time_limit = parameters->time_limit < minimum_time ? minimum_time : parameters->time_limit;
    if (time_limit > MAXIMUM_TIME_LIMIT) time_limit = MAXIMUM_TIME_LIMIT;
    set_time_arrows(dialog, iTIME_LIMIT_DOUBLE_ARROW, minimum_time, MAXIMUM_TIME_LIMIT, time_limit,
        time_limit_double_arrow_deltas, 5);

    set_double_arrow_control_value(dialog, iMAXIMUM_PLAYERS_DOUBLE_ARROW, MINIMUM_PLAYERS, MAXIMUM_PLAYERS,
        parameters->maximum_players);
    set_checkbox_state(dialog, iMAXIMUM_TEAMS_CHECK_BOX, parameters->maximum_teams != -1);
    if (parameters->maximum_teams != -1) {
        // This range is provisional: setup_dialog_for_current_map below replaces the upper bound
        // with the selected map's team count.
        set_double_arrow_control_value(dialog, iMAXIMUM_TEAMS_DOUBLE_ARROW, MINIMUM_TEAMS, MAXIMUM_TEAMS,
            parameters->maximum_teams);
    }

    // Set before the list is filled for the first time.
    bitmap_set_list_sort_proc(dialog, iSCORING, string_list_sort_proc);
    fill_scoring_list(run, parameters->scoring);

    for (const game_option_item &option : game_options) {
        set_checkbox_state(dialog, option.item, (parameters->option_flags & option.flag) == option.flag);
    }

    sync_dialog_with_cooperative_checkbox(run);
    setup_dialog_for_current_map(run);
    // The background is optional. The lookup is skipped when the collection table's count is NONE,
    // and a tag that is not found leaves the dialog without this background.
    int16_t background = collection_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&collection_definitions, NETGAME_PARAMS_COLLECTION_TAG, false, false);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_dialog_focus(dialog, iMAP);
    set_default_dialog_item(dialog, iNETGAME_PARAMS_OK);
    set_dialog_cancel_item(dialog, iNETGAME_PARAMS_CANCEL);
    set_game_control_description(dialog, iGAME_DESCRIPTION, &run->working);
    // Has to be the last step, because it reads the items back over the working copy; an item not
    // yet set would replace its stored value.
    rebuild_game_description(run);
    return true;
}

// Handles a hit on an item other than OK or Cancel. Item states are changed before the rebuild
// where the rebuild depends on them, since it drops options whose items are disabled.
void handle_item(netgame_params_run *run, int16_t hit)
{
    dialog_data *dialog = run->dialog;
    switch (hit) {
    case iCOOPERATIVE_PLAY:
        setup_dialog_for_current_map(run);
        rebuild_game_description(run);
        sync_dialog_with_cooperative_checkbox(run);
        break;
    case iMAP:
    case iCHOOSE_PLUGINS_BUTTON:
    case ngp::iMAPSETS_LIST:
        setup_dialog_for_current_map(run);
        rebuild_game_description(run);
        break;
    case iNAME: {
        char name[NETGAME_NAME_LENGTH];
        get_bitmap_dialog_edit_item_text(dialog, iNAME, name, int16_t(sizeof(name)));
        // OK is available only while the typed name is valid, so it is checked again at each hit
        // on the name item.
        bitmap_set_item_enabled(dialog, iNETGAME_PARAMS_OK, valid_netgame_name(name));
        rebuild_game_description(run);
        break;
    }
    case iPLANNING_TIME_CHECK_BOX:
        // Planning time decides whether unit trading is enabled, so this must come before the
        // rebuild, which clears the option for a disabled item.
        setup_dialog_for_current_map(run);
        bitmap_set_item_enabled(dialog, iPLANNING_TIME_DOUBLE_ARROW, checked(dialog, iPLANNING_TIME_CHECK_BOX));
        rebuild_game_description(run);
        break;
    case iALLOW_MULTIPLAYER_TEAMS:
        // In a cooperative game the team limit items stay disabled, so the steps below that could
        // enable them are skipped.
        if (cooperative(run)) {
            rebuild_game_description(run);
            break;
        }
        bitmap_set_item_enabled(dialog, iMAXIMUM_TEAMS_CHECK_BOX, checked(dialog, iALLOW_MULTIPLAYER_TEAMS));
        [[fallthrough]];
    case iMAXIMUM_TEAMS_CHECK_BOX:
        bitmap_set_item_enabled(dialog, iMAXIMUM_TEAMS_DOUBLE_ARROW,
            checked(dialog, iMAXIMUM_TEAMS_CHECK_BOX) && checked(dialog, iALLOW_MULTIPLAYER_TEAMS));
        rebuild_game_description(run);
        break;
    default: rebuild_game_description(run); break;
    }
}

} // namespace

// Starts from the map's flags, drops the deathmatch bit in ranked rooms, and lets two types bring
// in another: bit 9 adds bit 14, and bit 7 adds bit 15. For example, 0x280 gives 0xC280. Ranked
// rooms remove only bit 20, which neither rule tests, so the order of the steps does not matter.
uint32_t netgame_scoring_mask(uint32_t entry_point_flags, boolean ranked_room)
{
    uint32_t mask = entry_point_flags;
    if (ranked_room) mask &= ~PROHIBITED_RANKED_GAME_FLAGS;
    if (mask & 0x200) mask |= 0x4000;
    if (mask & 0x80) mask |= 0x8000;
    return mask;
}

// Returns true only for an accepted game; a null game, a dialog that cannot be opened and Cancel
// all give false. The loop runs until OK or Cancel, and both of these exits dispose of the helper.
// The early failures do not, since ngd_init has not run yet.
boolean netgame_parameters_dialog(net_game_description *game, int16_t called_from, boolean continuation,
    boolean use_preferences)
{
    if (!game) return false;
    if (game_parameters_globals.answer_given_for_tests) {
        *game = game_parameters_globals.answer_for_tests;
        return true;
    }

    netgame_params_run run = {};
    run.working = *game;
    const net_game_description untouched = *game;
    // Kept apart because the preferences may replace the working parameters as a whole, and with
    // them the continuation bit that only the caller may decide.
    const uint32_t caller_options = game->parameters.option_flags;
    run.ranked = in_ranked_room();

    uint32_t chosen_mapset_checksum;
    int16_t gameplay_selector_value;
    if (use_preferences) {
        // Saved before the preferences overwrite it: a continuation keeps the map the caller
        // chose, while its other settings come from the preferences.
        const tag own_map = run.working.parameters.scenario_tag;
        run.working.parameters = game_preferences.multi_new_game_params;
        if (continuation) run.working.parameters.scenario_tag = own_map;
        chosen_mapset_checksum = game_preferences.chosen_multi_mapset_checksum;
        gameplay_selector_value = game_preferences.multi_gameplay_selector_value;
    } else {
        // A stored description keeps them where a listed game keeps its address and ping time.
        chosen_mapset_checksum = game->host;
        gameplay_selector_value = int16_t(game->ping_time);
    }

    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(NETGAME_PARAMS_DIALOG_TAG, &bounds)) return false;
    run.dialog = new_dialog(NETGAME_PARAMS_DIALOG_TAG, nullptr, nullptr, 0, NETGAME_PARAMS_DIALOG_FLAGS);
    if (!run.dialog) return false;
    // The key is sampled once, after the dialog exists and before open_items passes the item to
    // the helper.
    if (key_down(GAMEPLAY_SELECTOR_KEY)) add_gameplay_version_selector(run.dialog);
    open_items(&run, chosen_mapset_checksum, gameplay_selector_value);

    for (;;) {
        int16_t hit = ngd_itemhit(&run.ngd, called_from);
        if (hit == NONE) continue;
        if (hit == iNETGAME_PARAMS_CANCEL) {
            *game = untouched;
            ngd_delete_interface_tags();
            set_game_control_description(run.dialog, iGAME_DESCRIPTION, game);
            ngd_dispose(&run.ngd);
            return false;
        }
        if (hit != iNETGAME_PARAMS_OK) {
            handle_item(&run, hit);
            continue;
        }

        new_game_parameter_data *parameters = &run.working.parameters;
        if (parameters->maximum_players < 2) parameters->maximum_players = 2;
        if (parameters->maximum_players > MAXIMUM_PLAYERS) parameters->maximum_players = MAXIMUM_PLAYERS;
        new_game_parameter_data built;
        // A failed build keeps the dialog open so that the settings can be changed. The result
        // itself is not used: the accepted parameters come from the build inside
        // rebuild_game_description below.
        if (!ngd_build_game(&run.ngd, &built, int16_t(get_minimum_gameplay_version_for_game_settings(parameters)),
                true)) {
            continue;
        }
        rebuild_game_description(&run);
        *game = run.computed;
        // Applied to the result after the copy, so neither the items nor the build can change
        // these bits. If the computed options are 0x2 and the caller had the continuation bit
        // 0x40, the game gets 0x46; without that bit in the caller's options it gets 0x6.
        game->parameters.option_flags |= _always_on_game_option_flags;
        set_option(&game->parameters.option_flags, _non_usersettable_game_option_flags,
            caller_options & _non_usersettable_game_option_flags);
        if (use_preferences) {
            // Saves the working parameters rather than the computed ones, so the next opening
            // starts from what the player chose and not from what the build derived.
            game_preferences.multi_new_game_params = run.working.parameters;
            game_preferences.chosen_multi_mapset_checksum = run.ngd.chosen_mapset_checksum;
            game_preferences.multi_gameplay_selector_value = run.ngd.gameplay_selector_value;
            write_game_preferences();
        } else {
            // Must follow the copy of the computed description, which overwrites the whole record.
            // The next call without preferences reads both values back from these fields.
            game->host = run.ngd.chosen_mapset_checksum;
            game->ping_time = run.ngd.gameplay_selector_value;
        }
        ngd_dispose(&run.ngd);
        return true;
    }
}

// Keeps its own copy, so the caller's description need not outlive the call. Null only clears the
// switch; the old answer stays in memory but is no longer used.
void set_netgame_parameters_dialog_answer_for_tests(const net_game_description *answer)
{
    game_parameters_globals.answer_given_for_tests = answer != nullptr;
    if (answer) game_parameters_globals.answer_for_tests = *answer;
}

} // namespace vesk
