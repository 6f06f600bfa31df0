// film_builder.cpp: films of generated games played in a started shell.

#include "content/film_builder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "content/demo_content.h"
#include "content/player_writer.h"
#include "content/string_list_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "net/net_module_manager.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/objects.h"

namespace vesk {

content_tag make_replay_filenames_tag()
{
    return make_string_list_tag(REPLAY_FILENAMES_STRING_LIST_TAG, "film names",
        {LAST_RECORDING_NAME, "New Saved Game", "Untitled Film"});
}

bool write_film_game_folder()
{
    for (const char *folder : {"local", "tags", "plugins", "recordings", "saved games"}) mkdir(folder, 0755);
    return write_demo_foundation_files() && write_required_patch_files();
}

tag demo_film_scenario_tag()
{
    return DEMO_MAP_TAG;
}

// The script's own generator: the game's must see only what the game draws.
static uint32_t next_script_random(uint32_t *seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 16;
}

std::vector<film_command> scripted_commands(int32_t frames, uint32_t seed)
{
    std::vector<film_command> commands;
    for (int32_t frame = 3; frame < frames;) {
        int32_t burst = next_script_random(&seed) % 8 == 0 ? 2 + int32_t(next_script_random(&seed) % 2) : 1;
        for (int32_t i = 0; i < burst; i++) {
            film_command command;
            command.frame = frame;
            command.verb = int8_t(2 + next_script_random(&seed) % 19);
            int32_t size = next_script_random(&seed) % 4 == 0 ? int32_t(next_script_random(&seed) % 600)
                                                              : int32_t(next_script_random(&seed) % 40);
            for (int32_t b = 0; b < size; b++) command.payload.push_back(byte(next_script_random(&seed)));
            commands.push_back(std::move(command));
        }
        frame += 5 + int32_t(next_script_random(&seed) % 20);
    }
    return commands;
}

std::vector<film_order> scripted_orders(int32_t frames, uint32_t seed)
{
    std::vector<film_order> orders;
    for (int32_t frame = 3; frame < frames;) {
        int32_t burst = next_script_random(&seed) % 6 == 0 ? 2 + int32_t(next_script_random(&seed) % 2) : 1;
        for (int32_t i = 0; i < burst; i++) {
            // The high half first, in its own statement: the operands of | are evaluated in an order compilers choose.
            uint32_t high = next_script_random(&seed);
            uint32_t draw = high << 16 | next_script_random(&seed);
            orders.push_back({frame, draw});
        }
        frame += 5 + int32_t(next_script_random(&seed) % 20);
    }
    return orders;
}

// Each side's route, in cells of the demo map: the open ground east of the ridge's pass, the hill's snowy top west of
// it (the path finder takes the pass both ways), back east of the pass, and the middle of the pond. Team 1's points
// lie a cell or two beside team 0's, so the sides pass each other rather than meet head on.
struct march_route {
    int32_t cells[MAXIMUM_WAYPOINTS_PER_MONSTER][2];
    int16_t flags;
    int16_t formation_index;
};
static const march_route march_routes[2] = {
    {{{37, 47}, {DEMO_HILL_X, DEMO_HILL_Y}, {37, 43}, {DEMO_POND_X, DEMO_POND_Y}},
        int16_t(1 << _command_movement_formation_bit | 1 << _command_movement_loop_bit), 0},
    {{{DEMO_POND_X + 1, DEMO_POND_Y + 2}, {38, 44}, {DEMO_HILL_X + 1, DEMO_HILL_Y + 1}, {38, 48}},
        int16_t(1 << _command_movement_formation_bit | 1 << _command_movement_loop_back_and_forth_bit
            | 1 << _command_movement_run_bit),
        2},
};

std::vector<film_march> demo_film_marches(int32_t frames)
{
    std::vector<film_march> marches;
    for (int32_t frame = 1; frame < frames; frame += 600) {
        for (int16_t team = 0; team < 2; team++) marches.push_back({frame, team});
    }
    return marches;
}

int16_t get_team_units(int16_t team, int16_t *monster_indexes, int16_t maximum)
{
    int16_t count = 0;
    for (int16_t i = 0; i < monster_data_globals.maximum_count && count < maximum; i++) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (monster && monster->owner_team_index == team) monster_indexes[count++] = i;
    }
    return count;
}

bool give_team_movement_order(int16_t team, const command_movement_data *movement, int16_t monster_count,
    const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints)
{
    const team_data *side = try_and_get_team_data(team);
    if (monster_count <= 0 || !side || !try_and_get_player_data(side->captain_player_index)) return false;
    if (side->captain_player_index == local_player_index()) {
        handle_movement_command(NONE, movement, monster_count, monster_indexes, waypoint_count, waypoints);
        return true;
    }
    // The local player may not order another player's units: the order comes from that player's machine, stamped
    // for the tick the local orders of this frame run at, as a command packet with its header big-endian.
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *command = build_movement_command(buffer, movement, monster_count, monster_indexes, waypoint_count,
        waypoints);
    if (!command) return false;
    command->time = game_.target_time;
    int32_t size = command->size;
    byte_swap_command_header_big(command);
    const network_command_sender sender = {side->captain_player_index, false};
    return handle_command_packet(command, size, &sender);
}

bool give_film_march(int16_t team)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t count = get_team_units(team, units, int16_t(std::size(units)));
    const march_route &route = march_routes[team == 0 ? 0 : 1];
    command_movement_data movement = {};
    movement.flags = route.flags;
    movement.formation_index = route.formation_index;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    for (int32_t i = 0; i < MAXIMUM_WAYPOINTS_PER_MONSTER; i++) {
        waypoints[i] = {route.cells[i][0] * WORLD_ONE + WORLD_ONE / 2, route.cells[i][1] * WORLD_ONE + WORLD_ONE / 2};
    }
    return give_team_movement_order(team, &movement, count, units, MAXIMUM_WAYPOINTS_PER_MONSTER, waypoints);
}

film_script make_film_script(int32_t game_ticks, uint32_t seed)
{
    film_script script;
    script.scenario_tag = demo_film_scenario_tag();
    script.game_type = _game_type_local;
    script.random_seed = seed;
    script.player_count = 2;
    script.game_ticks = game_ticks;
    script.frame_ticks = {1, 2, 3, 2, 1, 3, 3, 1};
    script.marches = demo_film_marches(game_ticks);
    script.orders = scripted_orders(game_ticks, seed);
    return script;
}

// The films' players: player 0, the local human, captains team 0 and player 1, a computer, team 1; any further
// player the script asks for captains a team of its own.
static void prepare_film_game(const film_script &script, new_game_data *data)
{
    static const rgb_color film_colors[2][2] = {
        {{0xE000, 0x2000, 0x1000, 0}, {0xFFFF, 0xC000, 0x0000, 0}},
        {{0x1000, 0x4000, 0xE000, 0}, {0xC000, 0xC000, 0xFFFF, 0}},
    };
    memset(data, 0, sizeof(*data));
    new_game_parameter_data *settings = &data->parameters;
    settings->type = script.game_type;
    settings->scenario_tag = script.scenario_tag;
    settings->difficulty_level = DEFAULT_DIFFICULTY_LEVEL;
    settings->random_seed = script.random_seed;
    settings->version = 2180;
    settings->option_flags = _game_option_version_modifier_flag | script.option_flags;
    settings->scoring = script.scoring;
    settings->time_limit = script.time_limit;
    settings->maximum_players = script.player_count;
    data->player_count = int16_t(std::min<int>(script.player_count, MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS));
    data->local_player_index = 0;
    for (int16_t index = 0; index < data->player_count; index++) {
        uint32_t identifier = uint32_t(index + 1);
        const rgb_color *colors = film_colors[index % 2];
        char name[MAXIMUM_PLAYER_NAME_LENGTH + 1];
        slprintf(name, sizeof(name), "Player %d", index + 1);
        data->players[index] = content_joining_player(identifier, index, identifier,
            index == 0 ? _player_is_human : _player_is_computer, name, colors[0], colors[1]);
    }
}

static void queue_scripted_command(const film_command &scripted)
{
    alignas(command_header) byte bytes[MAXIMUM_COMMAND_SIZE];
    size_t size = sizeof(command_header) + scripted.payload.size();
    if (size > sizeof(bytes)) return;
    command_header header = {int16_t(size), scripted.verb, int8_t(NONE), 0};
    memcpy(bytes, &header, sizeof(header));
    if (!scripted.payload.empty()) memcpy(bytes + sizeof(header), scripted.payload.data(), scripted.payload.size());
    queue_outgoing_command(reinterpret_cast<command_header *>(bytes));
}

// A unit on its way to pick something up, or stooping for it, is left to it: any order would call it off before it
// has the object, and the walk to an item takes longer than the script waits between orders.
static bool takes_film_orders(const monster_data *monster)
{
    return monster && !(monster->flags & _monster_wants_to_pick_up_object_flag)
        && monster->action != _monster_action_picking_up;
}

// The units ordered: a few of the living, of either side, drawn in slot order.
static int16_t pick_film_units(uint32_t *draw, int16_t *indexes, int16_t maximum)
{
    int16_t living[MAXIMUM_MONSTERS_PER_MAP];
    int16_t living_count = 0;
    for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP && i < monster_data_globals.maximum_count; i++) {
        if (takes_film_orders(try_and_get_monster_data(i))) living[living_count++] = i;
    }
    if (living_count == 0) return 0;
    int16_t wanted = int16_t(1 + next_script_random(draw) % uint32_t(std::min<int16_t>(maximum, living_count)));
    int16_t start = int16_t(next_script_random(draw) % uint32_t(living_count));
    for (int16_t i = 0; i < wanted; i++) indexes[i] = living[(start + i) % living_count];
    return wanted;
}

static world_point2d film_unit_location(int16_t monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const object_data *object = try_and_get_object_data(monster->object_index);
    return object ? world_point2d{object->location.position.x, object->location.position.y} : world_point2d{0, 0};
}

// A few of the team's living units that take orders, from a drawn start, in slot order; how many.
static int16_t pick_team_units(uint32_t *draw, int16_t team, int16_t *indexes, int16_t maximum)
{
    int16_t team_units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND], living[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int16_t team_count = get_team_units(team, team_units, int16_t(std::size(team_units)));
    int16_t living_count = 0;
    for (int16_t i = 0; i < team_count; i++) {
        if (takes_film_orders(get_monster_data(team_units[i]))) living[living_count++] = team_units[i];
    }
    if (living_count == 0) return 0;
    int16_t wanted = int16_t(1 + next_script_random(draw) % uint32_t(std::min<int16_t>(maximum, living_count)));
    int16_t start = int16_t(next_script_random(draw) % uint32_t(living_count));
    for (int16_t i = 0; i < wanted; i++) indexes[i] = living[(start + i) % living_count];
    return wanted;
}

// The object the unit could take that lies closest to it, NONE when there is none.
static int16_t closest_object_to_pick_up(int16_t monster_index)
{
    world_point2d from = film_unit_location(monster_index);
    int16_t closest = NONE;
    int64_t closest_distance = 0;
    for (int16_t i = 0; i < object_data_globals.maximum_count; i++) {
        const object_data *object = try_and_get_object_data(i);
        if (!object || !monster_could_pick_up_object(monster_index, i, object->identifier)) continue;
        int64_t dx = object->location.position.x - from.x;
        int64_t dy = object->location.position.y - from.y;
        int64_t distance = dx * dx + dy * dy;
        if (closest == NONE || distance < closest_distance) {
            closest = i;
            closest_distance = distance;
        }
    }
    return closest;
}

static void give_film_move(uint32_t *draw, int16_t count, const int16_t *units)
{
    command_movement_data movement = {};
    uint32_t bits = next_script_random(draw);
    if (bits & 1) movement.flags |= 1 << _command_movement_formation_bit;
    if (bits & 2) movement.flags |= 1 << _command_movement_run_bit;
    if (bits & 4) movement.flags |= 1 << _command_movement_final_facing_bit;
    if ((bits & 0x18) == 0x08) movement.flags |= 1 << _command_movement_loop_bit;
    if ((bits & 0x18) == 0x10) movement.flags |= 1 << _command_movement_loop_back_and_forth_bit;
    movement.formation_index = int16_t(next_script_random(draw) % 10);
    movement.final_facing = angle(next_script_random(draw));
    world_point2d from = film_unit_location(units[0]);
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    int16_t waypoint_count = int16_t(1 + next_script_random(draw) % MAXIMUM_WAYPOINTS_PER_MONSTER);
    for (int16_t i = 0; i < waypoint_count; i++) {
        // Within eight cells of the first unit: the films walk the demo valley rather than its edges.
        int32_t dx = int32_t(next_script_random(draw) % (16 * WORLD_ONE)) - 8 * WORLD_ONE;
        int32_t dy = int32_t(next_script_random(draw) % (16 * WORLD_ONE)) - 8 * WORLD_ONE;
        waypoints[i] = world_point2d{from.x + dx, from.y + dy};
    }
    handle_movement_command(NONE, &movement, count, units, waypoint_count, waypoints);
}

// The local side's units on the other side's: either each taking the closest of them, or paired off among them.
static void give_film_target_order(uint32_t *draw, bool closest)
{
    int16_t aggressors[12];
    int16_t targets[12];
    int16_t aggressor_count = pick_team_units(draw, 0, aggressors, 12);
    int16_t target_count = pick_team_units(draw, 1, targets, 12);
    if (aggressor_count == 0 || target_count == 0) return;
    command_target_data target = {};
    target.flags = int16_t(1 << _command_target_player_initiated_bit);
    if (closest) target.flags |= int16_t(1 << _command_target_attack_closest_bit);
    if (next_script_random(draw) % 2) target.flags |= int16_t(1 << _command_target_close_bit);
    handle_target_command(NONE, &target, aggressor_count, aggressors, target_count, targets);
}

// Where each kind of order ends among the 38 a draw picks from: moves are the most of them.
enum : uint32_t {
    _film_moves = 13,
    _film_rotations = 16,
    _film_chats = 18,
    _film_ally_toggles = 20,
    _film_closest_targets = 21,
    _film_paired_targets = 22,
    _film_attacks_on_a_spot = 23,
    _film_general_orders = 26,
    _film_pick_ups = 30,
    _film_item_cycles = 32,
    _film_item_choices = 34,
    _film_item_drops = 36,
    _film_renames = 37,
    NUMBER_OF_FILM_ORDER_KINDS = 38, // the last, giving a unit to player 1
};

// One unit of the local side that holds items, from a drawn start, and one of its held positions; false for none.
static bool pick_film_item(uint32_t *draw, int16_t *monster_index, int16_t *position)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int16_t count = get_team_units(0, units, int16_t(std::size(units)));
    if (count == 0) return false;
    const int16_t start = int16_t(next_script_random(draw) % uint32_t(count));
    for (int16_t i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(units[(start + i) % count]);
        if (monster->held_object_count <= 0) continue;
        *monster_index = units[(start + i) % count];
        *position = int16_t(next_script_random(draw) % uint32_t(monster->held_object_count));
        return true;
    }
    return false;
}

static void give_film_order(const film_order &order)
{
    uint32_t draw = order.draw;
    int16_t units[12];
    uint32_t kind = next_script_random(&draw) % NUMBER_OF_FILM_ORDER_KINDS;
    if (kind < _film_moves) {
        int16_t count = pick_film_units(&draw, units, 12);
        if (count > 0) give_film_move(&draw, count, units);
    } else if (kind < _film_rotations) {
        int16_t count = pick_film_units(&draw, units, 12);
        if (count == 0) return;
        command_rotation_data rotation = {};
        rotation.rotation_angle = angle(next_script_random(&draw));
        rotation.center = film_unit_location(units[0]);
        handle_rotation_command(NONE, &rotation, count, units);
    } else if (kind < _film_chats) {
        static const char *const lines[] = {"hold the ridge", "flank left", "gg", "to the river"};
        command_chat_data chat = {};
        if (next_script_random(&draw) % 4 == 0) chat.flags |= 1 << _command_chat_private_bit;
        queue_chat_command(&chat, lines[next_script_random(&draw) % 4]);
    } else if (kind < _film_ally_toggles) {
        command_ally_data ally = {};
        ally.team0 = 0;
        ally.team1 = 1;
        handle_ally_command(NONE, &ally);
    } else if (kind < _film_paired_targets) {
        give_film_target_order(&draw, kind < _film_closest_targets);
    } else if (kind < _film_attacks_on_a_spot) {
        // A spot within four cells of the first unit, on the ground.
        int16_t count = pick_team_units(&draw, 0, units, 12);
        if (count == 0) return;
        world_point2d from = film_unit_location(units[0]);
        command_attack_location_data attack = {};
        attack.point.x = from.x + int32_t(next_script_random(&draw) % (8 * WORLD_ONE)) - 4 * WORLD_ONE;
        attack.point.y = from.y + int32_t(next_script_random(&draw) % (8 * WORLD_ONE)) - 4 * WORLD_ONE;
        handle_attack_location_command(NONE, &attack, count, units);
    } else if (kind < _film_general_orders) {
        static const int16_t types[] = {_command_general_stop, _command_general_scatter, _command_general_retreat,
            _command_general_guard, _command_general_taunt, _command_general_celebrate};
        int16_t count = pick_team_units(&draw, 0, units, 12);
        if (count == 0) return;
        command_general_data general = {};
        general.type = types[next_script_random(&draw) % std::size(types)];
        handle_general_command(NONE, &general, count, units);
    } else if (kind < _film_pick_ups) {
        // One unit goes for what lies closest to it that it could take.
        if (pick_team_units(&draw, 0, units, 1) == 0) return;
        int16_t object_index = closest_object_to_pick_up(units[0]);
        if (object_index == NONE) return;
        command_pick_up_data pick_up = {};
        pick_up.object_index = object_index;
        pick_up.object_identifier = get_object_data(object_index)->identifier;
        handle_pick_up_command(NONE, &pick_up, 1, units);
    } else if (kind < _film_item_cycles) {
        int16_t count = pick_team_units(&draw, 0, units, 12);
        if (count == 0) return;
        command_inventory_data inventory = {NONE, NONE};
        if (next_script_random(&draw) % 2) {
            handle_inventory_next_command(NONE, &inventory, count, units);
        } else {
            handle_inventory_prev_command(NONE, &inventory, count, units);
        }
    } else if (kind < _film_item_drops) {
        // One unit takes a held item in hand by its type and place, or puts the one in hand away.
        int16_t position = NONE;
        if (!pick_film_item(&draw, &units[0], &position)) return;
        const monster_data *monster = get_monster_data(units[0]);
        const object_data *item = try_and_get_object_data(monster->held_object_indexes[position]);
        command_inventory_data inventory = {item ? item->owner_index : int16_t(NONE), position};
        if (kind < _film_item_choices) {
            if (next_script_random(&draw) % 4 == 0) inventory = {NONE, NONE};
            handle_inventory_command(NONE, &inventory, 1, units);
        } else {
            // Drops what is in hand, or a held item by its type and place.
            if (next_script_random(&draw) % 2) inventory = {NONE, NONE};
            handle_inventory_drop_command(NONE, &inventory, 1, units);
        }
    } else if (kind < _film_renames) {
        static const char *const names[] = {"Harl", "Old Tamsin", "Brother of the Pass"};
        if (pick_team_units(&draw, 0, units, 1) == 0) return;
        command_rename_data rename = {};
        handle_rename_command(NONE, &rename, 1, units, names[next_script_random(&draw) % std::size(names)]);
    } else {
        // Now and then one unit changes sides: the game goes on with it fighting its old friends.
        if (pick_team_units(&draw, 0, units, 1) == 0) return;
        command_detach_data detach = {};
        detach.new_owner_player_index = 1;
        handle_detach_command(NONE, &detach, 1, units);
    }
}

bool build_film(const film_script &script, const char *copy_name)
{
    new_game_data *data = &main_globals.new_game_data;
    prepare_film_game(script, data);
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(data, false)) return false;
    bool recorded = get_recording_state() == _state_recording;

    size_t next_command = 0;
    size_t next_march = 0;
    size_t next_order = 0;
    std::vector<int32_t> frame_ticks = script.frame_ticks.empty() ? std::vector<int32_t>{1} : script.frame_ticks;
    // Over once the ending has run out: the frame that ends it does the game-over work, the veterans among it.
    auto over = [] {
        return (game_.flags & _game_is_over_flag) && game_.time_state == _game_time_ending && game_.time_remaining <= 0;
    };
    for (int32_t frame = 0; game_.game_time < script.game_ticks && frame < 4 * script.game_ticks + 16; frame++) {
        if (script.until_game_over && over()) break;
        while (next_command < script.commands.size() && script.commands[next_command].frame <= frame) {
            queue_scripted_command(script.commands[next_command++]);
        }
        while (next_march < script.marches.size() && script.marches[next_march].frame <= frame) {
            give_film_march(script.marches[next_march++].team);
        }
        while (next_order < script.orders.size() && script.orders[next_order].frame <= frame) {
            give_film_order(script.orders[next_order++]);
        }
        update_vesk(frame_ticks[size_t(frame) % frame_ticks.size()]);
        if (script.after_frame) script.after_frame(frame);
    }
    if (script.until_game_over && !over()) recorded = false;
    dispose_vesk_from_old_map();
    if (recorded && copy_name) recorded = duplicate_last_replay_as(copy_name);
    return recorded;
}

bool record_films_in_folder(const std::string &folder, const std::vector<film_request> &films, int timeout_seconds)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(2);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        initialize_vesk();
        initialize_main_globals();
        bool built = true;
        for (const film_request &film : films) built = build_film(film.script, film.name.c_str()) && built;
        tag_files_flush();
        fflush(nullptr);
        // The exit routines are the program's, not the builder's: preferences stay as they were.
        _exit(built ? 0 : 1);
    }

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= timeout_seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(2000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vesk
