// monster_attacks.cpp: choosing and running a unit's attacks.

#include "units/monster_attacks.h"

#include <algorithm>

#include "game/game.h"
#include "game/new_game_data.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_actions.h"
#include "units/monster_definitions.h"
#include "units/monster_planning.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/random.h"

namespace vesk {

namespace {

// Values for attack_timer, which try_monster_attack sets whether or not an attack started. 15 is
// the normal wait; computer players in cooperative games get 45 on kindergarten and 30 on easy.
inline constexpr int16_t DELAY_BETWEEN_EVALUATING_ATTACKS = 15;
inline constexpr int16_t ESTIMATED_DELAY_BEFORE_ATTACKING = 45;
inline constexpr int16_t EASY_DELAY_BETWEEN_EVALUATING_ATTACKS = 30;
// Bounds of the level band in get_monster_attack_sequence_index. A pitch from 4096 to 32767 counts
// as elevated, 32768 to 64511 as declined. 0 to 4095 and 64512 upward are near enough to level for
// the normal sequences.
inline constexpr angle ELEVATED_PROJECTILE_PITCH = 4096;
inline constexpr angle DECLINED_PROJECTILE_PITCH = 64512;
inline constexpr world_distance MINIMUM_LOB_HEIGHT_DIFFERENCE = 768;
inline constexpr world_distance LOB_RANGE = 2047;
// The velocity scale of the height allowance: (h x (13369344 / v)) >> 16 world units.
inline constexpr int32_t HEIGHT_RANGE_NUMERATOR = 13369344;

// May return null when the unit has no object, so callers test the result before using it.
const object_data *monster_object(const monster_data *monster)
{
    return try_and_get_object_data(monster->object_index);
}

// The artifact the unit fights with in place of its own attacks, or null: one that overrides, has charges left
// where it counts them, and whose restriction admits the unit.
const artifact_definition *overriding_artifact(const monster_data *monster)
{
    if (monster->artifact_index == NONE) return nullptr;
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    if (!artifact || !(artifact->flags & _artifact_overrides_owner_attack_flag)) return nullptr;
    // A lower bound of 0 marks an artifact that does not count charges, so its object is not
    // looked at. Otherwise the carried object's state is the number of charges left, and 0 or less
    // rules the artifact out.
    if (artifact->initial_charges_lower_bound != 0) {
        const object_data *carried = try_and_get_object_data(monster->carrying_object_index);
        if (!carried || carried->state <= 0) return nullptr;
    }
    return artifact_override_applies_to_monster(monster, artifact) ? artifact : nullptr;
}

// The size rule and, from 1511, the flying and undead rules of an attack against the target's facts.
bool attack_suits_target(const monster_attack_definition *attack, bool giant, bool flying, bool undead)
{
    // The flags come in pairs: one demands the trait, the other forbids it. An attack with neither
    // suits both kinds of target. With no target unit all three traits are false, so an attack
    // that demands giants is refused against a spot while one that forbids them is allowed.
    if ((attack->flags & _monster_attack_vs_giant_sized_flag) && !giant) return false;
    if ((attack->flags & _monster_attack_prohibited_vs_giant_sized_flag) && giant) return false;
    // Up to 151 the flying and undead flags have no effect even if a definition sets them; moving
    // this return would change which attacks older games choose.
    if (!gameplay_version_above(GAMEPLAY_VERSION_151)) return true;
    if ((attack->extra_flags & _monster_attack_vs_flying_extra_flag) && !flying) return false;
    if ((attack->extra_flags & _monster_attack_prohibited_vs_flying_extra_flag) && flying) return false;
    if ((attack->extra_flags & _monster_attack_vs_undead_extra_flag) && !undead) return false;
    if ((attack->extra_flags & _monster_attack_prohibited_vs_undead_extra_flag) && undead) return false;
    return true;
}

// Whether the unit has what the attack record spends.
bool attack_is_usable(const monster_data *monster, const monster_attack_definition *attack)
{
    if ((attack->flags & _monster_attack_uses_carried_projectile_flag) && monster->carrying_object_index == NONE) {
        return false;
    }
    if (attack->flags & _monster_attack_uses_ammunition_flag) {
        // Up to 130 the sign of repetitions means nothing here: an attack that uses ammunition
        // simply needs some left.
        if (!gameplay_version_above(GAMEPLAY_VERSION_130)) {
            if (monster->ammunition_count <= 0) return false;
        } else if (attack->repetitions < 0) {
            // A last-resort attack: only once the ammunition is spent, unless it is the special ability.
            if (monster->ammunition_count > 0 && !(attack->flags & _monster_attack_is_special_ability_flag)) {
                return false;
            }
        } else if (monster->ammunition_count <= 0) {
            return false;
        }
    }
    if (attack->mana_cost > 0 && attack->mana_cost > monster->mana) return false;
    // A negative cost gives mana back, and the attack is refused unless the whole gain fits under
    // the maximum. With a maximum of 100 and a cost of -30, the unit may use it at 70 mana but not
    // at 71. Up to 130 there is no such limit.
    if (attack->mana_cost < 0 && gameplay_version_above(GAMEPLAY_VERSION_130)) {
        const monster_definition *definition = get_monster_definition(monster->type);
        int32_t maximum = definition ? definition->maximum_mana : 0;
        if (monster->mana > maximum + attack->mana_cost) return false;
    }
    return true;
}

// Where the target's distance falls against an attack's limits. The value none stands for modes
// that ignore range and for the time before a candidate has been accepted.
enum class range_class { none, under_minimum, in_range, over_maximum };

// What choose_monster_attack_index gathers once about the target and then applies to each
// candidate. It is filled in only for the two modes that weigh range; in the others the defaults
// stay and are not consulted.
struct target_facts {
    const monster_data *target = nullptr; // the target unit, null for a spot or none
    world_point3d point = {};
    int32_t range = 0;
    bool undead = false, giant = false, flying = false;
};

// Whether the attack is of the kind the mode may use, ignoring range and the preference: the special ability while
// the unit means to use it, otherwise a primary attack or a secondary one the unit's class may use.
bool attack_fits_mode(const monster_data *monster, const monster_definition *definition,
    const monster_attack_definition *attack, int16_t mode)
{
    bool special = attack->flags & _monster_attack_is_special_ability_flag;
    bool reflexive = attack->flags & _monster_attack_is_reflexive_flag;
    switch (mode) {
    case _choose_special_ability_attack_index: return special;
    case _choose_reflexive_special_ability_attack_index: return special && reflexive;
    default: break;
    }
    // Special and ordinary attacks exclude each other in these modes. While the flag is set only
    // special attacks pass, so a unit whose ability is unusable finds nothing here instead of
    // falling back to an ordinary attack.
    bool will_use = monster->flags & _monster_will_use_special_ability_flag;
    if (special) return will_use;
    if (will_use) return false;
    if (attack->flags & _monster_attack_is_primary_flag) return true;
    // Only secondary attacks get this far. A missile unit may use one only while closing on its
    // target. A melee unit looking for its best possible attack may use one only while not
    // closing, but for an immediate attack the flag does not matter to it. Other classes are not
    // limited.
    bool closing = monster->flags & _monster_should_close_on_target_flag;
    if (definition->monster_class == _monster_class_missile) return closing;
    if (definition->monster_class == _monster_class_melee && mode == _choose_best_possible_attack_index) {
        return !closing;
    }
    return true;
}

// Step 5: attacks a unit cannot use against a spot on the ground.
bool passed_over_against_location(const monster_data *monster, const monster_attack_definition *attack, int16_t mode)
{
    constexpr uint32_t at_location = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    // Both flags must be set for the target to count as a spot; with either one missing, nothing
    // is passed over.
    if ((monster->flags & at_location) != at_location) return false;
    // True only while the special ability is being chosen and the unit is not already attacking.
    // It opens the version-dependent exceptions below, so the same attack can be allowed when the
    // ability is ordered and passed over in another mode.
    bool special_now = (attack->flags & _monster_attack_is_special_ability_flag)
        && mode == _choose_special_ability_attack_index && monster->action != _monster_action_attacking;
    if (attack->flags & _monster_attack_is_reflexive_flag) {
        return !(special_now && gameplay_version_above(GAMEPLAY_VERSION_172_BETA2));
    }
    const projectile_definition *projectile = get_projectile_definition(attack->projectile_type);
    constexpr uint32_t centred_melee = _projectile_is_melee_attack_flag | _projectile_centered_on_target_flag;
    // Both projectile flags are needed: a melee projectile that is not centred on its target can
    // still be used against the ground.
    if (projectile && (projectile->flags & centred_melee) == centred_melee) {
        return !(special_now && gameplay_version_above(GAMEPLAY_VERSION_130));
    }
    return false;
}

// Step 2: the attack a unit told to use its closest-range attack is limited to, NONE when it is not.
int16_t closest_range_preference(int16_t monster_index, const monster_definition *definition, const target_facts &facts)
{
    int16_t picked = NONE;
    int32_t picked_maximum = 0;
    bool picked_primary = false;
    int16_t primary_index = NONE;
    int32_t primary_minimum = INT16_MAX;
    // The loop covers the whole array, not number_of_attacks; a maximum range of 0 marks a slot to
    // skip.
    for (int16_t a = 0; a < MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER; ++a) {
        const monster_attack_definition *attack = &definition->attacks[a];
        if (attack->maximum_range == 0
            || (attack->flags & (_monster_attack_is_reflexive_flag | _monster_attack_is_special_ability_flag))) {
            continue;
        }
        if (!attack_suits_target(attack, facts.giant, facts.flying, facts.undead)) continue;
        if (!attack_is_usable(get_monster_data(monster_index), attack)) continue;
        // Once a primary attack is picked, only a shorter maximum range gets past this line. It
        // comes before the primary_minimum update, so a primary attack skipped here cannot lower
        // that minimum either.
        if (picked != NONE && picked_primary && attack->maximum_range >= picked_maximum) continue;
        bool primary = attack->flags & _monster_attack_is_primary_flag;
        if (primary && attack->minimum_range < primary_minimum) {
            primary_minimum = attack->minimum_range;
            primary_index = a;
        }
        // The comparison is strict, so of two attacks with equal maximum range the earlier one
        // stays picked.
        if (picked == NONE || attack->maximum_range < picked_maximum) {
            picked = a;
            picked_maximum = attack->maximum_range;
            picked_primary = primary;
        }
    }
    // With nothing suitable the answer is attack 0 and not NONE, so the caller is still limited to
    // one attack and does not go on to weigh them all.
    if (picked == NONE) return 0;
    // A short secondary attack gives way to a primary one as soon as the target is far enough for
    // the latter. With a primary attack of range 1000 to 5000 and a secondary one reaching 200, a
    // target at 1500 gets the primary and one at 600 the secondary, although 600 is beyond its
    // reach; the caller then finds it over maximum.
    if (facts.range >= primary_minimum && !picked_primary) return primary_index == NONE ? int16_t(0) : primary_index;
    return picked;
}

} // namespace

// Both outputs are written from the attack record before any test, so each early return leaves
// usable, unadjusted limits. Height matters only to projectiles that are neither melee nor
// lightning, have a nonzero velocity and do not keep a constant height above the ground.
void monster_attack_ranges_for_height(int16_t monster_index, const monster_attack_definition *attack,
    const world_point3d *target_point, int32_t range, int32_t *minimum_range, int32_t *maximum_range)
{
    *minimum_range = attack->minimum_range;
    *maximum_range = attack->maximum_range;
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = monster_object(monster);
    const projectile_definition *projectile = get_projectile_definition(attack->projectile_type);
    if (!definition || !object || !projectile
        || (projectile->flags & (_projectile_is_melee_attack_flag | _projectile_is_lightning_flag))) {
        return;
    }
    int16_t velocity = int16_t(attack->initial_velocity_lower_bound + attack->initial_velocity_delta);
    // The velocity is a divisor below, so zero has to leave here.
    if (velocity == 0) return;
    const object_definition *body = get_object_definition(projectile->object_type);
    if (body && (body->flags & _maintains_constant_height_above_ground_flag)) return;
    int32_t h = object->location.position.z - target_point->z;
    if (!(definition->hack_flags & _monster_hack_missile_attack_ignores_height_flag)) {
        // h is positive when the unit stands above its target, which lengthens the reach; a
        // negative h shortens it. For h = 512 and velocity 408 the scale is 13369344 / 408 =
        // 32768, and (512 x 32768) >> 16 adds 256. The product is formed unsigned so that an
        // overflow wraps instead of being undefined, then read as signed to keep the sign of h.
        // The result is not allowed below the minimum range.
        int32_t allowance = int32_t(uint32_t(h) * uint32_t(HEIGHT_RANGE_NUMERATOR / velocity)) >> 16;
        *maximum_range = std::max(*maximum_range + allowance, *minimum_range);
    }
    if (h < -MINIMUM_LOB_HEIGHT_DIFFERENCE && (attack->flags & _monster_attack_lob_to_hit_lower_nearby_units_flag)
        && range <= LOB_RANGE) {
        *minimum_range = 0;
    }
}

// Checks only the carried projectile, ammunition and mana; mode, range and the target's traits are
// left to choose_monster_attack_index.
bool validate_monster_attack_use(int16_t monster_index, int16_t attack_index)
{
    return attack_is_usable(get_monster_data(monster_index),
        get_monster_attack_definition(monster_index, attack_index));
}

// Walks the candidates in order and returns the first usable one that is in range, so the order of
// attacks in the definition is their priority. Modes that ignore range take the first usable fit.
// The best possible mode may instead end with an attack that is out of range, for the unit to move
// into position for; the immediate mode returns NONE in that case.
int16_t choose_monster_attack_index(int16_t monster_index, int16_t mode)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = monster_object(monster);
    if (!definition || !object) return NONE;
    bool ranged = mode == _choose_best_possible_attack_index || mode == _choose_best_immediate_attack_index;

    // 1.
    target_facts facts;
    if (ranged) {
        get_monster_target_location(monster_index, &facts.point, _object_point, 0);
        world_point2d here = {object->location.position.x, object->location.position.y};
        world_point2d there = {facts.point.x, facts.point.y};
        // The distance is measured on the ground only; height enters later through
        // monster_attack_ranges_for_height.
        facts.range = distance2d(&here, &there);
        if (monster->flags & _monster_has_valid_target_index_flag) {
            // The lookup may give null despite the flag. The target then counts as neither undead,
            // giant nor flying, and the range to the point still applies.
            facts.target = try_and_get_monster_data(monster->target_monster_index);
        }
        if (const monster_definition *target = facts.target ? get_monster_definition(facts.target->type) : nullptr) {
            facts.undead = target->flags & _monster_is_undead_flag;
            facts.giant = target->flags & _monster_is_giant_sized_flag;
            facts.flying = target->flags & _monster_flies_flag;
        }
    }
    // 2.
    int16_t preferred = NONE;
    if (ranged && gameplay_version_above(GAMEPLAY_VERSION_130)
        && (monster->extra_flags & _monster_should_use_closest_range_attack_extra_flag)) {
        preferred = closest_range_preference(monster_index, definition, facts);
    }
    // 3.
    const artifact_definition *artifact = overriding_artifact(monster);
    int16_t best = NONE;
    range_class best_class = range_class::none;
    // Starting at -1 puts the artifact's attack ahead of the unit's own. Because -1 is below any
    // count, it is tried even for a unit whose definition has no attacks.
    int16_t first = artifact ? int16_t(-1) : int16_t(0);
    for (int16_t candidate = first; candidate < definition->number_of_attacks; ++candidate) {
        int16_t attack_index = candidate < 0 ? ARTIFACT_ATTACK_INDEX : candidate;
        // Keeps the index inside the attacks array if number_of_attacks is larger than the array.
        if (candidate >= MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER) break;
        const monster_attack_definition *attack = attack_index == ARTIFACT_ATTACK_INDEX
            ? &artifact->override_attack
            : &definition->attacks[attack_index];
        // 4.
        bool valid = attack_fits_mode(monster, definition, attack, mode);
        range_class here = range_class::none;
        if (ranged) {
            // The preference is an index among the unit's own attacks, so it also shuts out an
            // artifact's attack unless the two indexes are equal.
            bool allowed = preferred == NONE || attack_index == preferred;
            int32_t minimum, maximum;
            monster_attack_ranges_for_height(monster_index, attack, &facts.point, facts.range, &minimum, &maximum);
            int32_t range = facts.range;
            // A retreating unit has to turn before it can strike, so the range is cut by the
            // ground covered in half a turn plus 45 ticks. With turning speed 1024 that is 32 + 45
            // = 77 ticks; at movement speed 20 the cut is 1540, and a target at 3000 is judged as
            // if at 1460. This can push it under the minimum range. Without a target unit the
            // unit's own speed is used.
            if (mode == _choose_best_immediate_attack_index && (monster->flags & _monster_is_retreating_flag)) {
                int32_t speed = facts.target ? facts.target->base_movement_speed : monster->base_movement_speed;
                uint32_t ticks = definition->turning_speed == 0 ? 45u : 32768u / definition->turning_speed + 45u;
                range -= int16_t(uint32_t(speed) * ticks);
            }
            here = range < minimum ? range_class::under_minimum
                : range > maximum  ? range_class::over_maximum
                                   : range_class::in_range;
            const projectile_definition *projectile = get_projectile_definition(attack->projectile_type);
            // An attack that can confuse is not spent on a target that is already confused.
            if (projectile && (projectile->damage.flags & _damage_can_cause_confusion_flag) && facts.target
                && (facts.target->extra_flags & _monster_is_confused_extra_flag)) {
                allowed = false;
            }
            valid = valid && allowed;
            if (mode == _choose_best_immediate_attack_index && here != range_class::in_range) valid = false;
            // Among attacks out of range a later one replaces an earlier one, except that one the
            // target is too close for does not replace one it is too far for. If attack 0 is over
            // maximum and attack 1 under minimum, 0 stays; in the opposite order attack 1 takes
            // over.
            if (mode == _choose_best_possible_attack_index && here == range_class::under_minimum
                && best_class == range_class::over_maximum) {
                valid = false;
            }
            if (!attack_suits_target(attack, facts.giant, facts.flying, facts.undead)) valid = false;
        }
        // 5.
        if (passed_over_against_location(monster, attack, mode)) valid = false;
        // 6.
        if (valid && attack_is_usable(monster, attack)) {
            best = attack_index;
            // An in-range attack ends the search; anything else is only remembered in case nothing
            // better follows.
            if (!ranged || here == range_class::in_range) return best;
            best_class = here;
        }
        // 7.
        if (candidate < 0 && gameplay_version_above(GAMEPLAY_VERSION_151)
            && (artifact->flags & _artifact_override_attack_hides_other_monster_attacks_flag)
            && attack_fits_mode(monster, definition, attack, mode)) {
            break;
        }
    }
    return best;
}

int16_t get_monster_special_ability_mode(int16_t monster_index, int16_t *prompt_string_list_index)
{
    int16_t attack_index = choose_monster_attack_index(monster_index, _choose_special_ability_attack_index);
    // On NONE the prompt index is left untouched, so a caller must look at the return value first.
    if (attack_index == NONE || !validate_monster_attack_use(monster_index, attack_index)) return NONE;
    const monster_data *monster = get_monster_data(monster_index);
    if (prompt_string_list_index) {
        // The prompt comes from whichever supplied the attack, the artifact or the unit's
        // definition.
        const artifact_definition *artifact = attack_index == ARTIFACT_ATTACK_INDEX
            ? get_artifact_definition(monster->artifact_index)
            : nullptr;
        const monster_definition *definition = get_monster_definition(monster->type);
        *prompt_string_list_index = artifact ? artifact->special_ability_string_list_index
            : definition                     ? definition->special_ability_string_list_index
                                             : int16_t(NONE);
    }
    const monster_attack_definition *attack = get_monster_attack_definition(monster_index, attack_index);
    return (attack->flags & _monster_attack_is_reflexive_flag) ? int16_t(_special_ability_immediate) : int16_t(1);
}

bool special_ability_can_be_used_against_friendlies(int16_t monster_index)
{
    constexpr uint16_t friendly = _monster_attack_can_be_used_against_friendlies_extra_flag;
    // Above 150 the answer concerns the attack that would be chosen now, artifact included. A unit
    // short of mana for its ability gets false here, while the older scan below looks only at the
    // definition and still returns true.
    if (gameplay_version_above(GAMEPLAY_VERSION_150)) {
        int16_t attack_index = choose_monster_attack_index(monster_index, _choose_special_ability_attack_index);
        if (attack_index == NONE) return false;
        const monster_attack_definition *attack = get_monster_attack_definition(monster_index, attack_index);
        return (attack->flags & _monster_attack_is_special_ability_flag) && (attack->extra_flags & friendly);
    }
    const monster_definition *definition = get_monster_definition(get_monster_data(monster_index)->type);
    if (!definition) return false;
    int16_t count = std::clamp<int16_t>(definition->number_of_attacks, 0, MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER);
    for (int16_t a = 0; a < count; ++a) {
        const monster_attack_definition *attack = &definition->attacks[a];
        if ((attack->flags & _monster_attack_is_special_ability_flag) && (attack->extra_flags & friendly)) return true;
    }
    return false;
}

namespace {

// Whether a picked-up projectile of the type would refill the artifact object's charges.
bool artifact_takes_charges(const artifact_definition *artifact, const object_data *object, int16_t projectile_type)
{
    if (!artifact || !object || !(artifact->flags & _artifact_projectile_pickup_adds_charges_flag)) return false;
    // Only the first projectile type of the artifact is compared; the others do not refill it.
    if (artifact->projectile_types[0] != projectile_type) return false;
    // A maximum of NONE means no set limit, with INT16_MAX as the ceiling. With a maximum of 5, an
    // artifact holding 4 charges takes the pickup and one holding 5 does not.
    int32_t maximum = artifact->maximum_charges == NONE ? INT16_MAX : artifact->maximum_charges;
    return object->state != NONE && object->state < maximum;
}

} // namespace

// Returns the index of the object to refill, or NONE. The artifact in hand comes first, then the
// held objects in slot order, so the first match wins even if a later one has fewer charges.
int16_t find_matching_charges_artifact(const monster_data *monster, int16_t projectile_type)
{
    const object_data *carried = try_and_get_object_data(monster->carrying_object_index);
    const artifact_definition *in_hand = get_artifact_definition(monster->artifact_index);
    if (carried && in_hand) {
        if (artifact_takes_charges(in_hand, carried, projectile_type)) return monster->carrying_object_index;
        // An artifact that cannot be holstered ends the search, and the held objects are not
        // considered.
        if (in_hand->flags & _artifact_cannot_be_holstered_flag) return NONE;
    }
    int16_t count = std::clamp<int16_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
    for (int16_t i = 0; i < count; ++i) {
        int16_t object_index = monster->held_object_indexes[i];
        const object_data *held = try_and_get_object_data(object_index);
        // A held object's owner index is its projectile type.
        const projectile_definition *projectile = held ? get_projectile_definition(held->owner_index) : nullptr;
        if (!projectile) continue;
        if (artifact_takes_charges(get_artifact_definition(projectile->artifact_index), held, projectile_type)) {
            return object_index;
        }
    }
    return NONE;
}

// Returns an animation sequence that suits the pitch, chosen at random among the matches, or 0
// when there is no record or no match.
int16_t get_monster_attack_sequence_index(const monster_attack_definition *attack, angle pitch)
{
    if (!attack) return 0;
    int16_t matching[MAXIMUM_NUMBER_OF_SEQUENCES_PER_MONSTER_ATTACK];
    // Each call fills the array from the start, so a second call replaces the first one's matches.
    // Empty slots hold NONE and are skipped; a sequence with several flags can match in more than
    // one call.
    auto collect = [&](uint16_t flag) {
        int32_t count = 0;
        for (const monster_attack_sequence &sequence : attack->sequences) {
            if (sequence.sequence_index != NONE && (sequence.flags & flag)) {
                matching[count++] = sequence.sequence_index;
            }
        }
        return count;
    };
    int32_t count = 0;
    if (pitch >= ELEVATED_PROJECTILE_PITCH && pitch < DECLINED_PROJECTILE_PITCH) {
        count = collect(pitch <= INT16_MAX ? _sequence_elevated_flag : _sequence_declinated_flag);
    }
    // An attack without steep sequences falls back to its normal ones.
    if (count == 0) count = collect(_sequence_normal_flag);
    if (count == 0) return 0;
    // count is at least 1 here, which the modulo needs. A number is drawn even for a single match,
    // so skipping the draw in that case would shift later results of the generator.
    return matching[vesk_random() % count];
}

// Picks an attack that can be made at once and begins aiming it. Every return leaves exactly one
// of two extra flags set: chain lightning prevention after a start, failed to attack otherwise.
// Keep them paired when adding a return.
bool try_monster_attack(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // 1.
    monster->flags &= ~_monster_did_not_get_targeting_solution_flag;
    // Leaves before attack_timer is touched, so the previous value stays while the unit is going
    // around an obstacle.
    if (monster->flags & _monster_is_evading_obstacle_to_attack_flag) {
        monster->extra_flags |= _monster_failed_to_attack_extra_flag;
        monster->extra_flags &= ~_monster_chain_lightning_prevention_extra_flag;
        return false;
    }
    // 2.
    int16_t attack_index = choose_monster_attack_index(monster_index, _choose_best_immediate_attack_index);
    // Choosing an attack is not enough: the aim step can still refuse it, and that counts as a
    // failure like finding none.
    bool started = attack_index != NONE && handle_monster_attack(monster_index, attack_index, _monster_attack_aim);
    monster = get_monster_data(monster_index);
    // 3. Computer players in a cooperative game think slower on the easy levels.
    monster->attack_timer = DELAY_BETWEEN_EVALUATING_ATTACKS;
    if (game_.option_flags & _game_option_cooperative_flag) {
        const player_data *owner = try_and_get_player_data(monster->owner_player_index);
        if (owner && owner->type == _player_is_computer) {
            if (game_.difficulty_level == _difficulty_kindergarten) {
                monster->attack_timer = ESTIMATED_DELAY_BEFORE_ATTACKING;
            } else if (game_.difficulty_level == _difficulty_easy) {
                monster->attack_timer = EASY_DELAY_BETWEEN_EVALUATING_ATTACKS;
            }
        }
    }
    // 4.
    if (started) {
        monster->flags &= ~_monster_is_retreating_flag;
        monster->extra_flags |= _monster_chain_lightning_prevention_extra_flag;
        monster->extra_flags &= ~_monster_failed_to_attack_extra_flag;
        return true;
    }
    // 5.
    monster->flags &= ~_monster_target_has_caused_melee_damage_flag;
    if (monster->action == _monster_action_holding_for_attack) {
        bool keeps_position = false;
        constexpr uint32_t targeted = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        // Above 160 a unit with a target unit and no need to retreat may stay where it is,
        // provided its best possible attack is melee and it already stands at the best point for
        // it. A new path would gain it nothing.
        if (gameplay_version_above(GAMEPLAY_VERSION_160) && (monster->flags & targeted) == targeted
            && !(monster->flags & _monster_needs_to_retreat_flag)) {
            int16_t best = choose_monster_attack_index(monster_index, _choose_best_possible_attack_index);
            const projectile_definition *projectile = best == NONE
                ? nullptr
                : get_projectile_definition(get_monster_attack_definition(monster_index, best)->projectile_type);
            keeps_position = projectile && (projectile->flags & _projectile_is_melee_attack_flag)
                && linear_distance_to_best_point_of_attack(monster_index) == 0;
        }
        if (!keeps_position) {
            // The new path is requested together with clearing the obstructed mark, so the old
            // obstruction does not carry over to it.
            monster->flags |= _monster_needs_new_path_flag;
            monster->flags &= ~_monster_has_obstructed_path_flag;
        }
    }
    monster->extra_flags |= _monster_failed_to_attack_extra_flag;
    monster->extra_flags &= ~_monster_chain_lightning_prevention_extra_flag;
    return false;
}

// Drives an attack through its animation: the key frame carries it out, and the last frame either
// leaves the action in place for another round or ends it. One frame may be both, and then both
// steps run in this order.
void monster_attacking(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = monster_object(monster);
    if (!object) return;
    // 1.
    if (object->flags & _object_animation_key_frame_flag) {
        // While the unit attacks, action_permutation holds the index of the attack in use.
        handle_monster_attack(monster_index, monster->action_permutation, _monster_attack_execute);
    }
    // 2.
    monster = try_and_get_monster_data(monster_index);
    object = monster ? monster_object(monster) : nullptr;
    if (!object || !(object->flags & _object_animation_last_frame_flag)) return;
    // 3.
    if (monster->action_permutation != NONE) {
        bool reflexive = get_monster_attack_definition(monster_index, monster->action_permutation)->flags
            & _monster_attack_is_reflexive_flag;
        // A reflexive attack needs no target to repeat; others stop repeating once the target is
        // lost. An aborted attack does not repeat in either case.
        if (((monster->flags & _monster_has_valid_target_flag) || reflexive)
            && !(monster->flags & _monster_attack_was_aborted_flag)) {
            // The count holds the rounds left, including the one just finished. From 3 it drops to
            // 2 and the attack goes on; from 1 it reaches 0 and the unit moves on to another
            // action.
            --monster->repeated_obstruction_count;
            if (monster->repeated_obstruction_count > 0) {
                // Clears the mark of the finished round, since the action itself stays the same
                // for the next one.
                monster->flags &= ~_monster_has_attacked_flag;
                return;
            }
        }
    }
    // 4.
    set_most_appropriate_monster_action(monster_index);
    monster = get_monster_data(monster_index);
    // The deferred command is tested before the block below clears its flag; swapping the two
    // would keep the old target. From above 130 up to 160 the flag is cleared but the target
    // stays.
    if (gameplay_version_above(GAMEPLAY_VERSION_160)
        && (monster->extra_flags & _monster_has_deferred_movement_command_extra_flag)) {
        monster->flags &= ~(_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag);
        if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)) monster->flags &= ~_monster_has_valid_target_flag;
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
    }
}

} // namespace vesk
