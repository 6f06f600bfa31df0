// attack_ai.h: the attack AI: units sent against the enemy by the script and by the main menu's demo game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/world.h"

namespace vesk {

// Stored sizes, counted instead of sizeof so that every machine drops the same posts: a group 28 bytes and 4 per
// unit, an attacker entry 8.
inline constexpr int32_t MAXIMUM_ATTACK_GROUPS_BUFFER_SIZE = 16384;
inline constexpr int32_t ATTACK_GROUP_RECORD_SIZE = 28;
inline constexpr int32_t ATTACK_GROUP_ENTRY_SIZE = 4;
inline constexpr int32_t ATTACKER_ENTRY_RECORD_SIZE = 8;
inline constexpr int32_t MAXIMUM_ATTACK_GROUP_SIZE = ATTACK_GROUP_RECORD_SIZE + ATTACK_GROUP_ENTRY_SIZE * 400; // 1628
inline constexpr int32_t OVERKILL_RATIO = 98304;                                                               // 1.5
inline constexpr world_distance SCORING_DISTANCE_CUTOFF = 10240;
inline constexpr int32_t ANTI_MISSILE_BONUS = 1024;

enum : uint32_t {
    _attack_ai_no_focus_bit,
    NUMBER_OF_ATTACK_AI_FLAGS,
    _attack_ai_no_focus_flag = 1u << _attack_ai_no_focus_bit,
};

struct attack_ai_configuration {
    uint32_t flags;
    world_point2d focus;
    world_distance radius;
};

void initialize_attack_ai();
void initialize_attack_ai_for_new_map();
void dispose_attack_ai_from_old_map();
// Empties the posts: the second step of every script pass, after the spatial groups are built.
void reset_attack_ai();
// Spreads the posted attackers over the enemy's spatial groups and gives their target orders: the last step.
void update_attack_ai();

// Posts one attack group (nothing for a count of 0 or less).
void attack_with_monster_indexes(const int16_t *monster_indexes, int16_t monster_count,
    const attack_ai_configuration *configuration);
// Posts every unit on the mesh of the team (all teams for NONE) in slot order, with the default configuration.
void attack_with_all_monster_indexes(int16_t team_index);

// No focus, radius 0.
attack_ai_configuration *new_attack_ai_configuration(attack_ai_configuration *configuration);
// The defaults, then a radius (the second element) from the action's "radi" of exactly two distances.
void parse_attack_ai_configuration(attack_ai_configuration *configuration, int16_t configuration_action_index);
// One line per posted group, newest first; a debugging aid.
void debug_attack_ai(char *buffer, size_t buffer_size);

// Stored-size bytes of the buffer in use.
int32_t attack_ai_buffer_used();
// The posted groups (counts, flags, configurations, entries), newest first: what every machine must agree on.
uint32_t attack_ai_checksum();

// Test seam: the team the last call of attack_with_all_monster_indexes sent, NONE before any since the last map start.
int16_t get_last_attacking_team_index();

} // namespace vesk
