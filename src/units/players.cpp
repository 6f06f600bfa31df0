// players.cpp: the players and teams of the map in play.
//
// Every machine of a game, and every replay of its film, starts a map from the same joining records and must end
// with the same players on the same teams, so the build below is simulation: its balancing draws come from the
// game's generator in a fixed order, and the teams themselves are drawn under the game's team seed (the game's seed
// is put back afterwards, so that the number of team draws cannot shift what the game draws later). The joining
// records are outside input: nothing past their count, or past 16, is read, whatever the count says.

#include "units/players.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "map_actions/map_actions.h"
#include "sound/game_sounds.h"
#include "units/alliances.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/random.h"

namespace vesk {

// Holds the player and team tables and the globals naming the local player. The map-start build
// puts observers last, settles who captains whom, arbitrates colours, seats captains and solo
// players on teams, and then lets members follow their captains. Each stage reads what the one
// before it wrote, so their order matters. In the build, a record's position in the joining list
// is also its player index and its slot in the table. The small queries at the end read the
// finished tables, and the sorting routine works on joining records alone, without touching the
// tables.
datum_globals player_data_globals = claim_datum_table(_datum_table_player, sizeof(player_data), 0);
datum_globals team_data_globals = claim_datum_table(_datum_table_team, sizeof(team_data), 0);

player_globals_data player_globals = {NONE, NONE, false, 0};

// Rows are picked by arithmetic on a player's identifier, so reordering them changes which colour
// a player ends up with. The picking code takes its remainder by a literal 20, which has to stay
// equal to the number of rows.
const rgb_color replacement_colors[NUMBER_OF_REPLACEMENT_COLORS] = {
    {57670, 0, 0, 0},
    {0, 48495, 0, 0},
    {32767, 11140, 0, 0},
    {61602, 63568, 0, 0},
    {47840, 47840, 65535, 0},
    {21626, 20971, 26214, 0},
    {0, 54394, 54394, 0},
    {0, 0, 60947, 0},
    {44563, 65535, 65535, 0},
    {54394, 22281, 65535, 0},
    {57015, 47185, 0, 0},
    {26214, 26214, 0, 0},
    {0, 42597, 51772, 0},
    {65535, 41942, 41942, 0},
    {51772, 38665, 65535, 0},
    {0, 14417, 35388, 0},
    {27524, 0, 24903, 0},
    {65535, 65535, 53083, 0},
    {13762, 25558, 0, 0},
    {49151, 49806, 42597, 0},
};

// Leaves both local indices at NONE, so until a map is built the queries report no local player
// and no local team.
void initialize_players()
{
    initialize_data(&player_data_globals);
    initialize_data(&team_data_globals);
    player_globals.local_player_index = NONE;
    player_globals.local_player_team_index = NONE;
}

} // namespace vesk

namespace vesk {

namespace {

inline constexpr tag PROHIBITED_TEAMS_ACTION_TAG = make_tag("prta");
inline constexpr int32_t MAXIMUM_COLOR_REPLACEMENTS = 20;
inline constexpr uint16_t COLOR_CLASH_DIFFERENCE = 16127; // channels this close or closer look the same

bool is_own_captain(const new_player_data &player)
{
    return player.team_captain_identifier == player.unique_identifier;
}

bool has_no_captain(const new_player_data &player)
{
    return player.team_captain_identifier == NO_TEAM_CAPTAIN_IDENTIFIER;
}

// The teams that the map's "prta" actions forbid under the game's scoring, and how many of them there are.
uint32_t prohibited_teams(int32_t *prohibited_count)
{
    uint32_t prohibited = 0;
    *prohibited_count = 0;
    for (int16_t action = 0; action < get_map_action_count(); ++action) {
        if (get_map_action_tag(action) != PROHIBITED_TEAMS_ACTION_TAG) continue;
        for (int16_t n = 0; n < get_map_action_parameter_count(action); ++n) {
            const map_action_parameter_header *header = get_map_action_parameter_header(action, n);
            // A usable list needs the scoring and at least one team, hence the minimum of two
            // elements.
            if (!header || header->type != _parameter_integer || header->count < 2) continue;
            int32_t elements[2];
            const byte *first = reinterpret_cast<const byte *>(header + 1);
            // The elements are copied out byte by byte, so the data behind the header needs no
            // particular alignment.
            memcpy(&elements[0], first, sizeof(int32_t));
            if (int16_t(elements[0]) != game_.scoring) continue;
            for (int16_t k = 1; k < header->count; ++k) {
                memcpy(&elements[1], first + size_t(k) * sizeof(int32_t), sizeof(int32_t));
                int32_t team = elements[1];
                // The range test has to come before the shift, since shifting by a negative or too
                // large amount is undefined. The mask test keeps the count equal to the number of
                // bits set.
                if (team < 0 || team >= MAXIMUM_TEAMS_PER_MAP || (prohibited & (1u << team))) continue;
                prohibited |= 1u << team;
                ++*prohibited_count;
            }
        }
    }
    return prohibited;
}

bool team_is_prohibited(uint32_t prohibited, int32_t team)
{
    // NONE and out-of-range teams count as not prohibited, so callers may pass a team index
    // straight from a joining record.
    return team >= 0 && team < MAXIMUM_TEAMS_PER_MAP && (prohibited & (1u << team));
}

// One more than the highest team of the map's unit palette entries; the mesh refuses teams past 15.
int16_t count_map_teams()
{
    // Without a mesh there are no teams, and the build then leaves every player with team NONE.
    if (!get_mesh_header()) return 0;
    int16_t teams = 0;
    scan_marker_palette_state state;
    new_scan_marker_palette_state(&state, _marker_monster, tag(NONE));
    while (const marker_palette_entry *entry = scan_marker_palette(&state)) {
        // Gaps below the highest team still count: entries for teams 0, 3 and 1 give four teams,
        // with team 2 among them.
        if (entry->team_index >= teams && entry->team_index < MAXIMUM_TEAMS_PER_MAP)
            teams = int16_t(entry->team_index + 1);
    }
    return teams;
}

// Step 3: observers go to the end of the list; the number of active records, with the local index following.
int16_t set_observers_aside(new_player_data *players, int16_t count, int16_t *local_index)
{
    int16_t observer = NONE;
    for (int16_t i = 0; i < count && observer == NONE; ++i)
        if (players[i].flags & _player_is_observer_flag) observer = i;
    if (observer == NONE) return count;
    // The first observer in the list defines the group: that record plus those naming it as
    // captain. Further observers are still moved by their own flag, but their followers are not
    // looked for.
    uint32_t observer_identifier = players[observer].unique_identifier;
    auto in_group = [&](const new_player_data &player, int16_t i) {
        return i == observer || player.team_captain_identifier == observer_identifier;
    };

    int16_t group = 0;
    for (int16_t i = 0; i < count; ++i) group += in_group(players[i], i);
    constexpr uint32_t cooperative = _game_option_cooperative_flag;
    // With 6 records, this holds when the observer has exactly 3 followers, leaving 2 records
    // outside the group.
    if ((game_.option_flags & cooperative) && gameplay_version_above(1500) && count > 3 && group == count - 2) {
        // The observer's group plays after all.
        for (int16_t i = 0; i < count; ++i) {
            // Clearing the captain here is what keeps these followers in play, because the loop
            // below moves out any record that still names the observer.
            if (in_group(players[i], i) && !(players[i].flags & _player_is_observer_flag))
                players[i].team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        }
        // These two flag changes, together with the cooperative flag, are what the map-start build
        // tests before it joins all but the last two active players under one drawn captain.
        game_.option_flags |= _game_option_allow_multiplayer_teams_flag;
        game_.option_flags &= ~uint32_t(_game_option_team_captain_chosen_flag);
    }

    int16_t active = count;
    // Walking from the end means that the records shifted down by the memmove have already been
    // examined, so none is skipped or tested twice. Records set aside end up in reverse order of
    // their old positions.
    for (int16_t i = int16_t(count - 1); i >= 0; --i) {
        if (!(players[i].flags & _player_is_observer_flag) && players[i].team_captain_identifier != observer_identifier)
            continue;
        new_player_data moved = players[i];
        memmove(&players[i], &players[i + 1], sizeof(new_player_data) * size_t(count - 1 - i));
        moved.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        players[count - 1] = moved;
        --active;
        // A local player who is set aside has no index from here on; one standing behind the
        // removed record moves down with it. With the observer at 1 and the local player at 3, the
        // local index becomes 2.
        if (*local_index == i) {
            *local_index = NONE;
        } else if (*local_index > i) {
            --*local_index;
        }
    }
    return active;
}

// Step 7: joins solo players to captains, or breaks up teams, until the number of teams is the one wanted.
void balance_teams(const new_player_data *players, new_player_data *joining, int16_t active, int16_t *captain_of,
    int16_t desired_teams)
{
    int16_t members[MAXIMUM_PLAYERS_PER_MAP];
    int16_t captains[MAXIMUM_PLAYERS_PER_MAP], solos[MAXIMUM_PLAYERS_PER_MAP];
    int16_t captain_count, solo_count;
    // Rebuilds the lists from captain_of in ascending player order. The draws index into these
    // lists, so their order is part of the result. A captain is included in its own member count.
    auto count = [&] {
        memset(members, 0, sizeof(members));
        captain_count = solo_count = 0;
        for (int16_t p = 0; p < active; ++p) {
            if (captain_of[p] == NONE) {
                solos[solo_count++] = p;
            } else {
                if (captain_of[p] == p) captains[captain_count++] = p;
                ++members[captain_of[p]];
            }
        }
    };
    auto make_solo = [&](int16_t p) {
        captain_of[p] = NONE;
        joining[p].team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    };

    for (;;) {
        count();
        // Taken before any team is broken up, so it is the figure that decides whether this pass
        // still has to join someone. Three pairs with two teams wanted: the count is 3, the first
        // pair is broken up, and its two players join the other pairs over two passes, giving 3
        // and 3.
        int16_t counted_teams = int16_t(captain_count + solo_count);
        while (captain_count > desired_teams) {
            int16_t weakest = NONE;
            for (int16_t c = 0; c < captain_count; ++c) {
                int16_t p = captains[c];
                // The strict comparison makes the captain with the lowest index lose a tie.
                if (members[p] != 0 && (weakest == NONE || members[p] < members[weakest])) weakest = p;
            }
            if (weakest == NONE) break;
            for (int16_t p = 0; p < active; ++p) {
                if (captain_of[p] != weakest) continue;
                make_solo(p);
                solos[solo_count++] = p;
            }
            members[weakest] = 0;
            int16_t kept = 0;
            for (int16_t c = 0; c < captain_count; ++c)
                if (captains[c] != weakest) captains[kept++] = captains[c];
            captain_count = kept;
        }
        if (desired_teams >= counted_teams) break;
        if (captain_count < desired_teams) {
            if (solo_count == 0) break;
            // Making a solo player a captain leaves the total of captains and solos unchanged; it
            // only creates a team that the following passes can fill.
            int16_t p = solos[vesk_random() % uint16_t(solo_count)];
            captain_of[p] = p;
            joining[p].team_captain_identifier = joining[p].unique_identifier;
            continue;
        }
        int16_t weak[MAXIMUM_PLAYERS_PER_MAP], weak_count = 0, fewest = 0;
        for (int16_t c = 0; c < captain_count; ++c) {
            int16_t p = captains[c];
            if (weak_count == 0 || members[p] < fewest) {
                fewest = members[p];
                weak_count = 0;
            }
            if (members[p] == fewest) weak[weak_count++] = p;
        }
        if (weak_count == 0 || solo_count == 0) break;
        // The solo player is drawn before the captain. Swapping the two draws would hand each the
        // other's random number and change the teams.
        int16_t solo = solos[vesk_random() % uint16_t(solo_count)];
        int16_t captain = weak[vesk_random() % uint16_t(weak_count)];
        captain_of[solo] = captain;
        ++members[captain];
        joining[solo].team_captain_identifier = players[captain].unique_identifier;
    }

    // A captain nobody joined goes back to being solo. Three solo players with two teams wanted
    // become a pair and a lone captain, and the lone one is released here; it is still seated on a
    // team of its own later.
    count();
    for (int16_t c = 0; c < captain_count; ++c)
        if (members[captains[c]] <= 1) make_solo(captains[c]);
}

// Step 10 for one captain or solo player: the first free team that is not forbidden, probed from the start.
int16_t take_free_team(int16_t start, int16_t team_count, uint32_t prohibited, int16_t player_index)
{
    for (int16_t k = 0; k < team_count; ++k) {
        int16_t team = int16_t((start + k) % team_count);
        team_data *record = get_team_data(team);
        if (record->number_of_players != 0 || team_is_prohibited(prohibited, team)) continue;
        record->number_of_players = 1;
        record->captain_player_index = player_index;
        return team;
    }
    return NONE;
}

} // namespace

void initialize_players_for_new_map(int16_t player_count, new_player_data *new_players, int16_t new_local_player_index)
{
    int32_t prohibited_count;
    uint32_t prohibited = prohibited_teams(&prohibited_count);

    // clang-format off
    vesk_assert(player_count>0 && player_count<=MAXIMUM_PLAYERS_PER_MAP);
    vesk_assert(new_local_player_index==NONE || (new_local_player_index>=0 && new_local_player_index<player_count));
    // clang-format on
    // The records are outside input: never read past the count or the 16 records, whatever either says.
    if (player_count < 0) player_count = 0;
    if (player_count > MAXIMUM_PLAYERS_PER_MAP) player_count = MAXIMUM_PLAYERS_PER_MAP;
    if (new_local_player_index < 0 || new_local_player_index >= player_count) new_local_player_index = NONE;

    // Has to run before anything is stored by index, since it reorders the records and may change
    // the local index.
    int16_t active = set_observers_aside(new_players, player_count, &new_local_player_index);

    player_globals.local_player_is_team_captain = false;
    player_globals.local_player_index = new_local_player_index;
    initialize_data_for_new_map(&player_data_globals);
    initialize_data_for_new_map(&team_data_globals);
    initialize_alliances_for_new_map();

    int16_t team_count = count_map_teams();
    for (int16_t t = 0; t < team_count; ++t) {
        int32_t slot = new_datum(&team_data_globals);
        // From here on a team's number is used directly as its slot, so the table must hand out
        // slots in order from 0.
        if (!vesk_assert_true(slot == t)) return;
        team_data *team = get_team_data(slot);
        team->number_of_players = 0;
        team->game_time_at_elimination = NONE;
        team->game_time_at_last_capture = NONE;
    }
    int16_t allowed_teams = int16_t(team_count - prohibited_count > 0 ? team_count - prohibited_count : 0);

    int16_t captain_of[MAXIMUM_PLAYERS_PER_MAP];
    for (int16_t new_player_index = 0; new_player_index < player_count; ++new_player_index) {
        const new_player_data &joining = new_players[new_player_index];
        int32_t player_index = new_datum(&player_data_globals);
        // clang-format off
        if (!vesk_assert_true(player_index==new_player_index)) return;
        // clang-format on
        player_data *player = get_player_data(player_index);
        player->type = joining.type;
        // A request for a forbidden team is dropped to NONE, so the player is given a starting
        // team below as if none had been asked for.
        player->team_index = team_is_prohibited(prohibited, joining.team_index) ? int16_t(NONE) : joining.team_index;
        player->flags = joining.flags;
        player->unique_identifier = joining.unique_identifier;
        int16_t &captain = captain_of[new_player_index];
        captain = NONE;
        // Only active records are searched, so a captain that was set aside or is absent from the
        // list leaves NONE. A player who names itself finds its own index, which marks it as a
        // captain.
        for (int16_t j = 0; j < active && captain == NONE; ++j)
            if (new_players[j].unique_identifier == joining.team_captain_identifier) captain = j;
    }

    constexpr uint32_t cooperative = _game_option_cooperative_flag;
    if (allowed_teams > 0 && !(game_.option_flags & cooperative)) {
        int16_t desired = allowed_teams;
        if (game_.maximum_teams > 0 && game_.maximum_teams < desired) desired = game_.maximum_teams;
        // The same array is passed for reading and for editing. That works because balancing
        // changes captain identifiers but reads only the players' own identifiers.
        balance_teams(new_players, new_players, active, captain_of, desired);
    }

    constexpr uint32_t grouping = _game_option_cooperative_flag | _game_option_allow_multiplayer_teams_flag;
    if (gameplay_version_above(1300) && active > 3 && (game_.option_flags & grouping) == grouping
        && !(game_.option_flags & _game_option_team_captain_chosen_flag)) {
        // With 6 active players, one of the first four is drawn as captain of all four, and the
        // last two keep the grouping they had.
        int16_t captain = int16_t(vesk_random() % uint16_t(active - 2));
        for (int16_t p = 0; p < active - 2; ++p) {
            captain_of[p] = captain;
            new_players[p].team_captain_identifier = new_players[captain].unique_identifier;
        }
    }

    // Colours depend on who captains whom, so this waits until balancing and grouping are done.
    // The tables receive their appearances only afterwards, because arbitration edits the records.
    arbitrate_player_appearances(new_players, active);
    for (int16_t i = 0; i < player_count; ++i) {
        player_data *player = get_player_data(i);
        for (int16_t j = 0; j < active; ++j) {
            if (new_players[j].unique_identifier != player->unique_identifier) continue;
            player->appearance = new_players[j].appearance;
            break;
        }
    }

    // The team draws happen under the game's team seed, and the game's own seed is put back after them.
    bool fixed_seed = gameplay_version_above(1299);
    uint32_t saved_seed = get_random_seed();
    if (fixed_seed) set_random_seed(game_.initial_team_random_seed);
    for (int16_t p = 0; p < active; ++p) {
        player_data *player = get_player_data(p);
        // Members wait for the next pass. The test for no allowed teams also protects the
        // remainders below, since a positive allowed count means that team_count is not zero.
        if (allowed_teams == 0 || (captain_of[p] != NONE && captain_of[p] != p)) {
            player->team_index = NONE;
            continue;
        }
        int32_t start = player->team_index;
        if (start == NONE) {
            // Older gameplay versions draw nothing here and step through the teams by player
            // index: seed 7, player 2 and four teams start at team 1.
            start = fixed_seed ? vesk_random() % team_count
                               : (int32_t(game_.initial_team_random_seed) + p) % team_count;
        }
        if (start < 0 || start >= team_count) start = 0;
        // Players are seated in index order, so when two ask for the same team the lower index
        // gets it and the other takes the next free one.
        player->team_index = take_free_team(int16_t(start), team_count, prohibited, p);
        if (p == player_globals.local_player_index) player_globals.local_player_is_team_captain = true;
    }
    if (fixed_seed) set_random_seed(saved_seed);

    // This needs a pass of its own because a captain may stand later in the list than its members.
    // Captains were already counted when seated, so only members add to the team's count; a
    // captain left without a team passes NONE on and nothing is counted.
    for (int16_t p = 0; p < player_count; ++p) {
        player_data *player = get_player_data(p);
        if (player->team_index == NONE && captain_of[p] != NONE) {
            player->team_index = get_player_data(captain_of[p])->team_index;
            if (player->team_index >= 0 && player->team_index < team_count)
                ++get_team_data(player->team_index)->number_of_players;
        }
        player->original_team_index = player->team_index;
    }

    player_globals.actual_number_of_teams = 0;
    // The counts are final only now, after members have followed their captains, so the starting
    // size is recorded here.
    for (int16_t t = 0; t < team_count; ++t) {
        team_data *team = get_team_data(t);
        team->original_number_of_players = team->number_of_players;
        if (team->number_of_players > 0) ++player_globals.actual_number_of_teams;
    }
    // Observers and those set aside with them keep a slot in the player table, but are marked as
    // dropped from the start.
    for (int16_t p = active; p < player_count; ++p) get_player_data(p)->flags |= _player_has_been_dropped_flag;

    if (player_globals.local_player_index != NONE) {
        player_globals.local_player_team_index = get_player_data(player_globals.local_player_index)->team_index;
    } else {
        player_globals.local_player_team_index = NONE;
        clear_limited_visibility_if_applicable();
    }
}

// Both tables are disposed of and resurrected together, since players and teams refer to each
// other by index.
void dispose_players_from_old_map()
{
    dispose_data_from_old_map(&player_data_globals);
    dispose_data_from_old_map(&team_data_globals);
}

void ressurect_players_from_old_map()
{
    resurrect_data_from_old_map(&player_data_globals);
    resurrect_data_from_old_map(&team_data_globals);
}

void delete_player(int16_t player_index)
{
    if (try_and_get_player_data(player_index)) delete_datum(&player_data_globals, player_index);
}

int16_t player_identifier_to_player_index(uint32_t unique_identifier)
{
    for (int16_t i = 0; i < player_data_globals.count; ++i) {
        const player_data *player = try_and_get_player_data(i);
        if (player && player->unique_identifier == unique_identifier) return i;
    }
    return NONE;
}

void team_is_about_to_win(int16_t team_index)
{
    team_data *team = try_and_get_team_data(team_index);
    if (!team || (team->flags & _team_is_about_to_win_flag)) return;
    // The mark is kept in the team's own record, so a second team nearing victory sets off the
    // sound again.
    team->flags |= _team_is_about_to_win_flag;
    queue_game_sound(_game_sound_victory_imminent);
}

// Taking the second caste minus the first puts higher castes first. For equal castes the
// subtraction wraps: identifiers 1 and 0xFFFFFFFF differ by 2, so 0xFFFFFFFF sorts before 1.
// Replacing it with a plain comparison would change the order.
int compare_new_player_data(const void *a, const void *b)
{
    const auto *first = static_cast<const new_player_data *>(a);
    const auto *second = static_cast<const new_player_data *>(b);
    int difference = second->appearance.caste_bitmap_index - first->appearance.caste_bitmap_index;
    if (difference) return difference;
    // The signed 32-bit difference, as every machine sorts: identifiers far apart compare the other way round.
    return int32_t(first->unique_identifier - second->unique_identifier);
}

void sort_new_player_data(new_player_data *players, int16_t player_count, boolean fix_dangling_players)
{
    if (player_count <= 0) return;
    qsort_private(players, size_t(player_count), sizeof(new_player_data), compare_new_player_data);
    for (int16_t i = 0; i < player_count; ++i) players[i].flags &= ~_player_has_invalid_captain_flag;
    auto *sorted = static_cast<new_player_data *>(malloc(sizeof(new_player_data) * size_t(player_count)));
    // If memory runs out, the list stays sorted by caste and identifier but ungrouped.
    if (!sorted) return;

    int16_t sorted_player_count;
    bool regroup;
    // A pass places each starter followed by its unplaced members. A record whose captain never
    // starts a group is marked invalid, and the next pass lets it start its own. Each repeat marks
    // at least one new record, so the loop ends.
    do {
        sorted_player_count = 0;
        for (int16_t i = 0; i < player_count; ++i) players[i].flags &= ~_player_has_been_sorted_flag;
        auto place = [&](new_player_data &player) {
            // The mark is set before the copy, so returned records still carry it; each pass
            // clears it first, which makes leftovers from an earlier sort harmless.
            player.flags |= _player_has_been_sorted_flag;
            sorted[sorted_player_count++] = player;
        };
        for (int16_t i = 0; i < player_count; ++i) {
            new_player_data &starter = players[i];
            if (starter.flags & _player_has_been_sorted_flag) continue;
            if (!is_own_captain(starter) && !has_no_captain(starter)
                && !(starter.flags & _player_has_invalid_captain_flag))
                continue;
            place(starter);
            for (int16_t j = 0; j < player_count; ++j) {
                new_player_data &member = players[j];
                if (!(member.flags & _player_has_been_sorted_flag)
                    && member.team_captain_identifier == starter.unique_identifier)
                    place(member);
            }
        }
        regroup = false;
        for (int16_t i = 0; i < player_count; ++i) {
            new_player_data &left = players[i];
            if (left.flags & _player_has_been_sorted_flag) continue;
            left.flags |= _player_has_been_sorted_flag | _player_has_invalid_captain_flag;
            if (fix_dangling_players) left.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
            regroup = true;
        }
    } while (regroup);

    // clang-format off
    vwarn(sorted_player_count==player_count, "wanted #%d players but got #%d", int(player_count), int(sorted_player_count));
    // clang-format on
    memcpy(players, sorted, sizeof(new_player_data) * size_t(sorted_player_count));
    free(sorted);
}

namespace {

bool colors_clash(const rgb_color &a, const rgb_color &b)
{
    // All three channels must be close for a clash. Replacement rows 4 and 14 differ by 3932, 9175
    // and 0, so they clash with each other; a row from the table is therefore tested again like
    // any other colour.
    return std::abs(a.green - b.green) <= COLOR_CLASH_DIFFERENCE && std::abs(a.red - b.red) <= COLOR_CLASH_DIFFERENCE
        && std::abs(a.blue - b.blue) <= COLOR_CLASH_DIFFERENCE;
}

// Makes the primary colours of a set distinct, the last member first.
void arbitrate_set(new_player_data *players, const int16_t *set, int16_t set_count)
{
    for (int16_t m = int16_t(set_count - 1); m >= 0; --m) {
        new_player_data &member = players[set[m]];
        // At most 20 replacements are tried, after which the last colour stays even if it still
        // clashes.
        for (uint32_t replacements = 0; replacements < MAXIMUM_COLOR_REPLACEMENTS;) {
            bool clash = false;
            for (int16_t o = 0; o < set_count && !clash; ++o)
                clash = o != m
                    && colors_clash(member.appearance.primary_color, players[set[o]].appearance.primary_color);
            if (!clash) break;
            // Successive tries take consecutive rows, wrapping at the end: identifier 7 gives 322,
            // so it starts at row 2 and goes on to 3. Depending only on the identifier and the
            // number of tries, the choice needs no random draw.
            member.appearance.primary_color = replacement_colors[(member.unique_identifier * 46u + replacements) % 20u];
            ++replacements;
        }
    }
}

} // namespace

void arbitrate_team_appearances(new_player_data *players, int16_t player_count)
{
    int16_t set[MAXIMUM_PLAYERS_PER_MAP] = {}, set_count = 0;
    for (int16_t i = 0; i < player_count && i < MAXIMUM_PLAYERS_PER_MAP; ++i)
        if (is_own_captain(players[i]) || has_no_captain(players[i])) set[set_count++] = i;
    arbitrate_set(players, set, set_count);
}

void arbitrate_teammate_appearances(new_player_data *players, int16_t player_count, int16_t captain_index)
{
    int16_t set[MAXIMUM_PLAYERS_PER_MAP] = {}, set_count = 0;
    // The captain goes first in the set and is therefore handled last, when the others have
    // already moved away from its colour. It normally keeps the colour it got among the captains.
    set[set_count++] = captain_index;
    for (int16_t i = 0; i < player_count && i < MAXIMUM_PLAYERS_PER_MAP; ++i) {
        if (i != captain_index && players[i].team_captain_identifier == players[captain_index].unique_identifier)
            set[set_count++] = i;
    }
    arbitrate_set(players, set, set_count);
}

void arbitrate_player_appearances(new_player_data *players, int16_t player_count)
{
    if (player_count > MAXIMUM_PLAYERS_PER_MAP) player_count = MAXIMUM_PLAYERS_PER_MAP;
    arbitrate_team_appearances(players, player_count);
    // Every index is tried as captain; one that nobody else names forms a set of one and nothing
    // changes.
    for (int16_t i = 0; i < player_count; ++i) arbitrate_teammate_appearances(players, player_count, i);
    for (int16_t i = 0; i < player_count; ++i) {
        new_player_data &player = players[i];
        if (has_no_captain(player)) continue;
        for (int16_t c = 0; c < player_count; ++c) {
            if (players[c].unique_identifier != player.team_captain_identifier) continue;
            // The old primary must be saved before it is overwritten. A captain finds itself here,
            // so its primary stays and its secondary becomes the same colour, which also means
            // members get the right colour whether they come before or after it. A player whose
            // captain is absent keeps both colours.
            player.appearance.secondary_color = player.appearance.primary_color;
            player.appearance.primary_color = players[c].appearance.primary_color;
            break;
        }
    }
}

int16_t local_player_index()
{
    return int16_t(player_globals.local_player_index);
}

int16_t local_player_team_index()
{
    return int16_t(player_globals.local_player_team_index);
}

bool local_player_is_team_captain()
{
    return player_globals.local_player_is_team_captain;
}

int16_t get_number_of_teams()
{
    // The table's count can be NONE, which must not reach callers as if it were a number of teams.
    return team_data_globals.count == NONE ? int16_t(0) : team_data_globals.count;
}

bool team_has_been_eliminated(int16_t team_index)
{
    const team_data *team = try_and_get_team_data(team_index);
    return team && (team->flags & _team_has_been_eliminated_flag);
}

int16_t number_of_players_on_team(int16_t team_index)
{
    const team_data *team = try_and_get_team_data(team_index);
    return team ? team->number_of_players : int16_t(0);
}

} // namespace vesk
