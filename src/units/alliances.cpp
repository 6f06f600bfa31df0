// alliances.cpp: which teams stand on the same side: a directional matrix between the map's teams, changed by the
// ally command and by attacks, identical on every machine since only commands change it.

#include "units/alliances.h"

#include <cstring>

#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "sound/game_sounds.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {

namespace {

// The console lines of an alliance: 0 formed, 1 broken (each a format of two names), 2 the local team's name.
inline constexpr tag ALLIANCE_STRING_LIST_TAG = make_tag("inal");
enum : int16_t {
    _alliance_formed_string,
    _alliance_broken_string,
    _alliance_local_team_name_string,
};

struct alliance_globals_data {
    boolean allies[MAXIMUM_ALLIANCE_TEAMS][MAXIMUM_ALLIANCE_TEAMS]; // [declaring team][the team it treats as ally]
};
static_assert(sizeof(alliance_globals_data) == 1024);

alliance_globals_data alliance_globals;

bool team_exists(int16_t team)
{
    return team >= 0 && team < get_number_of_teams() && team < MAXIMUM_ALLIANCE_TEAMS;
}

bool alliances_allowed()
{
    return (game_.option_flags & _game_option_allow_alliances_flag) != 0;
}

// The team's captain's team name when it plays with others, else the captain's own name.
const char *team_name(int16_t team)
{
    const team_data *record = try_and_get_team_data(team);
    const player_data *captain = record ? try_and_get_player_data(record->captain_player_index) : nullptr;
    if (!captain) return "";
    return record->number_of_players >= 2 ? captain->appearance.team_name : captain->appearance.name;
}

void print_alliance_line(int16_t team0, int16_t team1, boolean form_alliance)
{
    int16_t list = string_list_tag_to_string_index(ALLIANCE_STRING_LIST_TAG);
    const char *format = get_string_from_list(list, form_alliance ? _alliance_formed_string : _alliance_broken_string);
    const char *second = team1 == local_player_team_index() && game_.type != _game_type_replay
        ? get_string_from_list(list, _alliance_local_team_name_string)
        : team_name(team1);
    // The line comes from tag data: only a format of exactly two plain strings is used as one.
    if (format_takes_exactly_strings(format, 2)) {
        cprintf(false, format, team_name(team0), second);
    } else {
        cprintf(false, "%s", format);
    }
}

} // namespace

void initialize_alliances_for_new_map()
{
    memset(&alliance_globals, 0, sizeof(alliance_globals));
}

bool teams_are_allied(int16_t team0, int16_t team1)
{
    if (team0 == team1) return true;
    if (!team_exists(team0) || !team_exists(team1)) return false;
    return alliance_globals.allies[team0][team1] != 0;
}

bool monsters_are_allied(const monster_data *monster0, const monster_data *monster1)
{
    for (const monster_data *monster : {monster0, monster1}) {
        const monster_definition *definition = get_monster_definition(monster->type);
        if (definition && definition->monster_class == _monster_class_ambient_life) return false;
        if (monster->extra_flags & _monster_is_berserk_extra_flag) return false;
    }
    return teams_are_allied(monster0->owner_team_index, monster1->owner_team_index);
}

void ally_with_team(int16_t team0, int16_t team1, boolean form_alliance)
{
    if (!alliances_allowed() || !team_exists(team0) || !team_exists(team1)) return;
    boolean current = team0 == team1 ? 1 : alliance_globals.allies[team0][team1];
    if (form_alliance == current) return;
    alliance_globals.allies[team0][team1] = form_alliance;

    int16_t sound = NONE;
    if (team0 == local_player_team_index())
        sound = form_alliance ? _game_sound_alliance_formed : _game_sound_alliance_broken;
    if (team0 != local_player_team_index() || game_.type == _game_type_replay)
        print_alliance_line(team0, team1, form_alliance);
    if (sound != NONE) queue_game_sound(sound);
}

void break_all_alliances()
{
    int16_t teams = get_number_of_teams();
    bool any = false;
    for (int16_t i = 0; i < teams && i < MAXIMUM_ALLIANCE_TEAMS && !any; ++i) {
        for (int16_t j = 0; j < teams && j < MAXIMUM_ALLIANCE_TEAMS && !any; ++j)
            any = i != j && alliance_globals.allies[i][j];
    }
    if (!any) return;
    initialize_alliances_for_new_map();
    if (alliances_allowed()) queue_game_sound(_game_sound_alliance_broken);
}

} // namespace vesk
