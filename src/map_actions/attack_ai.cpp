// attack_ai.cpp: the attack AI: units sent against the enemy by the script and by the main menu's demo game.
//
// Scripts post groups of attackers during one script pass; at its end every attacker is given the enemy spatial
// group that scores best, nearness against the power already sent there, and one member of it to target. The
// buffer is counted in stored sizes and nothing draws a random number, so every machine gives the same orders;
// ties go to the earlier group, entry or member.

#include "map_actions/attack_ai.h"

#include <cstdlib>
#include <cstring>

#include "foundation/crc.h"
#include "foundation/errors.h"
#include "interface/console.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/spatial_groups.h"
#include "units/alliances.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/objects.h"

namespace vesk {

namespace {

constexpr field_tag _field_name_radii = make_tag("radi");
constexpr int32_t MAXIMUM_ATTACKERS_PER_GROUP = 400;
// The most posts the budget can hold, reached when each has a single unit. It sizes the header
// space in ATTACK_GROUPS_STORAGE_SIZE.
constexpr int32_t MAXIMUM_ATTACK_GROUPS = MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE
    / (ATTACK_GROUP_RECORD_SIZE + ATTACK_GROUP_ENTRY_SIZE);
constexpr int32_t MAXIMUM_ATTACKER_ENTRIES = MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE / ATTACKER_ENTRY_RECORD_SIZE;

// The identifier lets assign_posted_attackers notice that a slot has been given to another unit
// since the post was made.
struct attack_group_entry {
    int16_t monster_index;
    int16_t monster_identifier; // at posting
};

// One post: a header with its entries directly behind it in the groups memory. The list runs from
// the newest post to the oldest.
struct attack_group {
    int16_t monster_count;
    uint32_t flags; // always 0
    attack_ai_configuration configuration;
    attack_group *next_group; // the one posted before
    // Followed by monster_count entries.
};

attack_group_entry *attack_group_entries(attack_group *group)
{
    return reinterpret_cast<attack_group_entry *>(group + 1);
}

// Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16. Each header in the groups memory
// starts at such an offset, as its pointer member needs.
constexpr size_t align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// The memory behind the budget: the most posts of one unit, the units of a full buffer, and its attacker entries.
constexpr size_t ATTACK_GROUPS_STORAGE_SIZE = MAXIMUM_ATTACK_GROUPS * align8(sizeof(attack_group))
    + MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE;

// Two counts run side by side. buffer_offset measures posts and attacker entries in stored sizes
// and decides when the buffer is full; storage_offset is the real place of the next post, which
// depends on the size of the structures in memory.
struct attack_ai_globals_data {
    attack_group *first_group;
    int32_t buffer_offset; // stored-size bytes in use
    size_t storage_offset; // bytes of groups memory in use
    int32_t entry_count;
    int16_t last_attacking_team_index;
    alignas(attack_group) byte groups[ATTACK_GROUPS_STORAGE_SIZE];
    spatial_group_attacker_entry entries[MAXIMUM_ATTACKER_ENTRIES];
};

attack_ai_globals_data *attack_ai_globals = nullptr;

// Only the counts and the list head are reset; the old bytes stay until they are overwritten. The
// last attacking team is left alone.
void empty_attack_ai_buffer()
{
    attack_ai_globals->first_group = nullptr;
    attack_ai_globals->buffer_offset = 0;
    attack_ai_globals->storage_offset = 0;
    attack_ai_globals->entry_count = 0;
}

bool attack_ai_ready()
{
    // Tools and tests run passes without the program's start-up.
    if (!attack_ai_globals) initialize_attack_ai();
    return attack_ai_globals != nullptr;
}


// Goes through unsigned arithmetic because signed overflow is undefined in C++, and the scores
// must come out the same on every machine.
int32_t wrapping_subtract(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

int32_t wrapping_add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// A unit without an object is placed at the origin, so scoring can go on without a null check.
world_point2d body_position(const monster_data *monster)
{
    const object_data *object = try_and_get_object_data(monster->object_index);
    return object ? world_point2d{object->location.position.x, object->location.position.y} : world_point2d{0, 0};
}

// The limit on units in one command depends on the gameplay version, so the same attackers may be
// split into different batches.
int16_t command_batch_size()
{
    return int16_t(gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                                : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13);
}

// The enemy group that scores best for the unit under the configuration, or null.
spatial_group *choose_enemy_group(const monster_data *monster, const attack_ai_configuration *configuration)
{
    // The score is nearness plus a sixteenth of the margin between OVERKILL_RATIO and the power
    // already sent. For a group of power 4 with attackers of power 2 assigned, the ratio is 32768,
    // a half in 16.16, which costs 2048 points, as much as 2048 world units of distance. Later
    // attackers thus spread to other groups.
    spatial_group *choice = nullptr;
    int32_t best_score = -1;
    const world_point2d position = body_position(monster);
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (group->team_index == monster->owner_team_index
            || teams_are_allied(monster->owner_team_index, group->team_index))
            continue;
        // Without a focus d stays 0, so the default radius of 0 lets the group pass. With one, the
        // group's edge must lie within the radius of the focus.
        world_distance d = 0;
        if (!(configuration->flags & _attack_ai_no_focus_flag))
            d = distance2d(&configuration->focus, &group->center) - group->radius;
        if (configuration->radius < d) continue;
        // Measured to the group's edge and held at 0 beyond the cutoff, where distance no longer
        // counts and the power ratio alone decides.
        int32_t nearness = SCORING_DISTANCE_CUTOFF - (distance2d(&position, &group->center) - group->radius);
        if (nearness < 0) nearness = 0;
        const int32_t score = wrapping_add(nearness, wrapping_subtract(OVERKILL_RATIO, group->power_ratio) >> 4);
        // A first choice that scored exactly -1 gives way to the next qualifying group.
        if (score > best_score || best_score == -1) {
            best_score = score;
            choice = group;
        }
    }
    return choice;
}

// Adds the unit to the group's attackers and refreshes the ratio at once, because
// choose_enemy_group reads it for the next attacker.
void assign_attacker(spatial_group *group, int16_t monster_index, const monster_definition *definition)
{
    group->attacker_power = int16_t(group->attacker_power + definition->combined_power);
    if (group->power == 0) {
        // Avoids a division by 0 and gives a group without power the worst ratio, so it is chosen
        // when little else qualifies.
        group->power_ratio = INT32_MAX;
    } else {
        const int32_t scaled = int32_t(uint32_t(uint16_t(group->attacker_power)) << 16);
        group->power_ratio = wrapping_quotient32(scaled, group->power);
    }
    // Attacker entries draw on the same budget as the posts. Since each one is charged here,
    // entry_count cannot run past the entries array. An attacker that finds no room is given no
    // order in this pass.
    if (attack_ai_globals->buffer_offset + ATTACKER_ENTRY_RECORD_SIZE > MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE) {
        cprintf(false, "### overwrote attack ai buffer");
        return;
    }
    spatial_group_attacker_entry *entry = &attack_ai_globals->entries[attack_ai_globals->entry_count++];
    entry->monster_index = monster_index;
    entry->next_attacker = group->first_attacker;
    group->first_attacker = entry;
    attack_ai_globals->buffer_offset += ATTACKER_ENTRY_RECORD_SIZE;
}

// Assigns one attacker at a time, newest post first. Each choice shifts the ratios the next one
// sees, so changing the order changes the orders given and must not differ between machines.
void assign_posted_attackers()
{
    for (attack_group *posted = attack_ai_globals->first_group; posted; posted = posted->next_group) {
        const attack_group_entry *entries = attack_group_entries(posted);
        for (int16_t k = 0; k < posted->monster_count; ++k) {
            const attack_group_entry &entry = entries[k];
            if (gameplay_version_above(GAMEPLAY_VERSION_170)
                && !get_datum_by_identifier(&monster_data_globals, entry.monster_index, entry.monster_identifier))
                continue;
            // A slot freed since posting holds no unit to send.
            const monster_data *monster = try_and_get_monster_data(entry.monster_index);
            if (!monster) continue;
            const monster_definition *definition = get_monster_definition(monster->type);
            if (!definition) continue;
            const uint32_t fighting = _monster_has_valid_target_flag | _monster_in_proximity_to_target_flag;
            // A melee unit that has a valid target and is close to it is left to its fight. Both
            // flags are needed; one that merely has a target is reassigned.
            if (definition->monster_class == _monster_class_melee && (monster->flags & fighting) == fighting) continue;
            spatial_group *group = choose_enemy_group(monster, &posted->configuration);
            if (group) assign_attacker(group, entry.monster_index, definition);
        }
    }
}

// A slower defender scores higher: speeds of 20 against 12 give 8 * 128 = 1024 points, worth as
// much as standing 1024 world units nearer. Nearness stops counting past the cutoff, and a slot
// without a usable unit scores -1.
int32_t defender_score(const monster_data *attacker, const monster_definition *attacker_definition,
    int16_t defender_index)
{
    const monster_data *defender = try_and_get_monster_data(defender_index);
    const monster_definition *defender_definition = defender ? get_monster_definition(defender->type) : nullptr;
    if (!defender_definition) return -1;
    int32_t score = 0;
    if ((attacker_definition->flags & _monster_is_anti_missile_unit_flag)
        && (defender_definition->flags & _monster_is_anti_missile_target_flag))
        score = ANTI_MISSILE_BONUS;
    score += (int32_t(attacker_definition->base_movement_speed) - defender_definition->base_movement_speed) * 128;
    const world_point2d a = body_position(attacker), d = body_position(defender);
    const int32_t nearness = SCORING_DISTANCE_CUTOFF - distance2d(&a, &d);
    return score + (nearness > 0 ? nearness : 0);
}

// Gives each attacker of the group the member that scores best for it, then sends one command per
// member to all who chose it, in batches. Orders go out in member order and then attacker order,
// which keeps them alike on all machines.
void command_group_attackers(spatial_group *group)
{
    int16_t attackers[MAXIMUM_ATTACKERS_PER_GROUP];
    int16_t chosen[MAXIMUM_ATTACKERS_PER_GROUP];
    int32_t attacker_count = 0;
    for (const spatial_group_attacker_entry *entry = group->first_attacker;
         entry && attacker_count < MAXIMUM_ATTACKERS_PER_GROUP; entry = entry->next_attacker)
        attackers[attacker_count++] = entry->monster_index;

    int16_t *members = spatial_group_monster_indexes(group);
    int16_t kept = 0;
    for (int16_t k = 0; k < group->monster_count; ++k) {
        // Removes the members that are gone from the group's own list, so its count changes for
        // later readers too. It comes before scoring because chosen holds positions in this list.
        if (try_and_get_monster_data(members[k])) members[kept++] = members[k];
    }
    group->monster_count = kept;
    if (kept == 0) return;

    for (int32_t a = 0; a < attacker_count; ++a) {
        // NONE matches no member below, so an attacker that no longer exists gets no order.
        chosen[a] = NONE;
        const monster_data *attacker = try_and_get_monster_data(attackers[a]);
        const monster_definition *definition = attacker ? get_monster_definition(attacker->type) : nullptr;
        if (!definition) continue;
        int32_t best_score = -1;
        for (int16_t k = 0; k < kept; ++k) {
            const int32_t score = defender_score(attacker, definition, members[k]);
            // As in choose_enemy_group, a best score of -1 means nothing chosen yet, so a first
            // score below -1 is still accepted.
            if (score > best_score || best_score == -1) {
                best_score = score;
                chosen[a] = k;
            }
        }
    }

    const int16_t batch_size = command_batch_size();
    command_target_data command = {int16_t(1 << _command_target_dont_override_local_ai_bit)};
    for (int16_t k = 0; k < kept; ++k) {
        int16_t batch[MAXIMUM_ATTACKERS_PER_GROUP];
        int16_t batch_count = 0;
        for (int32_t a = 0; a < attacker_count; ++a) {
            if (chosen[a] == k) batch[batch_count++] = attackers[a];
        }
        // With a batch size of 20, 45 attackers on one member go out as 20, 20 and 5.
        for (int16_t first = 0; first < batch_count; first = int16_t(first + batch_size)) {
            const int16_t count = int16_t(batch_count - first < batch_size ? batch_count - first : batch_size);
            // -2: at once, never queued or sent; every machine runs this pass.
            handle_target_command(-2, &command, count, batch + first, 1, &members[k]);
        }
    }
}

} // namespace

void initialize_attack_ai()
{
    if (attack_ai_globals) return;
    // calloc leaves the list empty and the counts at 0. The team must still be set below, since 0
    // would read as a team and not as NONE.
    attack_ai_globals = static_cast<attack_ai_globals_data *>(calloc(1, sizeof(attack_ai_globals_data)));
    if (!attack_ai_globals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for attack ai globals",
            int(sizeof(attack_ai_globals_data)));
        return;
    }
    attack_ai_globals->last_attacking_team_index = NONE;
}

// Drops the posts, as reset_attack_ai does, and also forgets which team attacked last.
void initialize_attack_ai_for_new_map()
{
    if (!vassert_true(attack_ai_ready(), "attack_ai_globals")) return;
    empty_attack_ai_buffer();
    attack_ai_globals->last_attacking_team_index = NONE;
}

// Nothing to release: the memory is kept from map to map and emptied when the next one starts.
void dispose_attack_ai_from_old_map()
{
}

void reset_attack_ai()
{
    if (attack_ai_ready()) empty_attack_ai_buffer();
}

// Posts a group for the next update_attack_ai; no order is given here. The configuration and
// indexes are copied, so the caller may reuse them. A post that does not fit the budget is dropped
// whole, and an empty one is ignored.
void attack_with_monster_indexes(const int16_t *monster_indexes, int16_t monster_count,
    const attack_ai_configuration *configuration)
{
    if (monster_count <= 0 || !attack_ai_ready()) return;
    const int32_t size = ATTACK_GROUP_RECORD_SIZE + ATTACK_GROUP_ENTRY_SIZE * monster_count;
    if (attack_ai_globals->buffer_offset + size > MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE) {
        cprintf(false, "### overwrote attack ai buffer");
        return;
    }
    auto *group = reinterpret_cast<attack_group *>(attack_ai_globals->groups + attack_ai_globals->storage_offset);
    // The memory is reused after a reset and may still hold an older post.
    memset(group, 0, sizeof(*group));
    group->monster_count = monster_count;
    group->flags = 0;
    group->configuration = *configuration;
    attack_group_entry *entries = attack_group_entries(group);
    for (int16_t k = 0; k < monster_count; ++k) {
        const monster_data *monster = try_and_get_monster_data(monster_indexes[k]);
        entries[k] = {monster_indexes[k], int16_t(monster ? monster->identifier : 0)};
    }
    group->next_group = attack_ai_globals->first_group;
    attack_ai_globals->first_group = group;
    attack_ai_globals->buffer_offset += size;
    // Advances by the real size, rounded up so the next header is aligned, while buffer_offset
    // above takes the stored size.
    attack_ai_globals->storage_offset += align8(sizeof(attack_group) + ATTACK_GROUP_ENTRY_SIZE * size_t(monster_count));
}

// Posts all units of the team that are on the mesh, or of every team for NONE, without a focus.
// The team is remembered even if no unit is found.
void attack_with_all_monster_indexes(int16_t team_index)
{
    if (!attack_ai_ready()) return;
    attack_ai_globals->last_attacking_team_index = team_index;
    int16_t monster_indexes[MAXIMUM_MONSTERS_PER_MAP];
    int16_t monster_count = 0;
    const int16_t count = monster_data_globals.count == NONE ? 0 : monster_data_globals.count;
    for (int16_t index = 0; index < count && monster_count < MAXIMUM_MONSTERS_PER_MAP; ++index) {
        const monster_data *monster = try_and_get_monster_data(index);
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) continue;
        if (team_index != NONE && monster->owner_team_index != team_index) continue;
        monster_indexes[monster_count++] = index;
    }
    attack_ai_configuration configuration;
    attack_with_monster_indexes(monster_indexes, monster_count, new_attack_ai_configuration(&configuration));
}

// Expects the spatial groups to be built and the posts made. The clearing comes first, because
// first_attacker may still point at entries of an earlier pass. All attackers are assigned before
// any order is given. The posts stay in the buffer until reset_attack_ai.
void update_attack_ai()
{
    if (!attack_ai_ready()) return;
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        group->first_attacker = nullptr;
        group->attacker_power = 0;
        group->power_ratio = 0;
    }
    assign_posted_attackers();
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (group->first_attacker) command_group_attackers(group);
    }
}

attack_ai_configuration *new_attack_ai_configuration(attack_ai_configuration *configuration)
{
    configuration->flags = _attack_ai_no_focus_flag;
    configuration->focus = {0, 0};
    configuration->radius = 0;
    return configuration;
}

void parse_attack_ai_configuration(attack_ai_configuration *configuration, int16_t configuration_action_index)
{
    new_attack_ai_configuration(configuration);
    if (configuration_action_index == NONE) return;
    map_action_parameter radii;
    if (!get_map_action_parameter(&radii, configuration_action_index, 0, _field_name_radii, _parameter_world_distance))
        return;
    // The defaults set above stand unless the field has exactly two elements. The second is the
    // radius, copied bytewise so the array need not be aligned.
    if (radii.count != 2) return;
    const byte *elements = static_cast<const byte *>(extract_parameter_array_address(&radii));
    if (!elements) return;
    world_distance radius;
    memcpy(&radius, elements + sizeof(world_distance), sizeof(radius));
    configuration->radius = radius;
    configuration->flags &= ~uint32_t(_attack_ai_no_focus_flag);
}

void debug_attack_ai(char *buffer, size_t buffer_size)
{
    if (!buffer || buffer_size == 0) return;
    buffer[0] = 0;
    if (!attack_ai_globals) return;
    size_t length = 0;
    for (const attack_group *group = attack_ai_globals->first_group; group && length + 1 < buffer_size;
         group = group->next_group) {
        int written = slprintf(buffer + length, buffer_size - length, "#%d units @(%3.2f,%3.2f) r==%3.2f\r",
            int(group->monster_count), double(group->configuration.focus.x) / WORLD_ONE,
            double(group->configuration.focus.y) / WORLD_ONE, double(group->configuration.radius) / WORLD_ONE);
        if (written < 0) break;
        length += size_t(written);
        // The returned length may exceed the room left, so it is held to the buffer. With 64
        // bytes, 60 used and 10 more wanted, length becomes 63 and the loop ends.
        if (length >= buffer_size) length = buffer_size - 1;
    }
}

int32_t attack_ai_buffer_used()
{
    return attack_ai_globals ? attack_ai_globals->buffer_offset : 0;
}

// Hashes the posts field by field and leaves out next_group, an address that can differ between
// machines whose posts agree. Without allocated memory the result is the checksum of no data.
uint32_t attack_ai_checksum()
{
    uint32_t crc;
    crc_new(&crc);
    if (!attack_ai_globals) return crc;
    for (attack_group *group = attack_ai_globals->first_group; group; group = group->next_group) {
        crc_checksum_buffer(&crc, &group->monster_count, sizeof(group->monster_count));
        crc_checksum_buffer(&crc, &group->flags, sizeof(group->flags));
        crc_checksum_buffer(&crc, &group->configuration, sizeof(group->configuration));
        crc_checksum_buffer(&crc, attack_group_entries(group),
            sizeof(attack_group_entry) * size_t(group->monster_count));
    }
    crc_checksum_buffer(&crc, &attack_ai_globals->buffer_offset, sizeof(attack_ai_globals->buffer_offset));
    return crc;
}

int16_t get_last_attacking_team_index()
{
    return attack_ai_globals ? attack_ai_globals->last_attacking_team_index : NONE;
}

} // namespace vesk
