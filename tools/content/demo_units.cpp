// demo_units.cpp: the demo's units: a soldier, an archer and a bomb thrower for each of the map's two teams, their
// kinds, names and the unit module's own effect groups.

#include "content/demo_units.h"

#include <algorithm>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/demo_projectiles.h"
#include "content/local_projectile_writer.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "content/string_list_writer.h"
#include "content/unit_writer.h"
#include "world/local_projectile_definitions.h"
#include "world/markers.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

constexpr tag SOLDIER_SPELLING_TAG = make_tag("85ts");
constexpr tag ARCHER_SPELLING_TAG = make_tag("85ta");
constexpr tag BOMBER_SPELLING_TAG = make_tag("85tb");
constexpr tag WILDLIFE_SPELLING_TAG = make_tag("85tw");
constexpr tag SOLDIER_FLAVOUR_TAG = make_tag("85fs");
constexpr tag ARCHER_FLAVOUR_TAG = make_tag("85fa");
constexpr tag BOMBER_FLAVOUR_TAG = make_tag("85fb");

// How a kind walks each of the mesh's terrain types: its path cost, where a negative one keeps it off, and its speed
// there in 256ths of its base speed, where 0 keeps it off. By type: 0 to 3 water from wading depth (1, the pond's) to
// deep, 4 sloped, 5 steep, 6 grass, 7 desert, 8 rocky, 9 marsh, 10 snow, 11 forest, 12 and 13 special, 14 closed to
// walkers (the ridge's crest), 15 closed to all. Wading and snow are slow, the heavier the kind the slower.
struct demo_gait {
    int8_t terrain_costs[NUMBER_OF_TERRAIN_TYPES_PER_MONSTER];
    uint8_t movement_modifiers[NUMBER_OF_TERRAIN_TYPES_PER_MONSTER];
    angle turning_speed;
};
constexpr demo_gait SOLDIER_GAIT = {{2, 4, -1, -1, 1, 2, 1, 2, 2, 3, 3, 2, 1, 1, -1, -1},
    {160, 112, 0, 0, 232, 176, 255, 208, 224, 160, 144, 192, 255, 255, 0, 0}, 910};
constexpr demo_gait ARCHER_GAIT = {{2, 4, -1, -1, 1, 2, 1, 2, 2, 3, 3, 2, 1, 1, -1, -1},
    {144, 96, 0, 0, 224, 160, 255, 200, 208, 144, 128, 184, 255, 255, 0, 0}, 728};
constexpr demo_gait BOMBER_GAIT = {{2, 4, -1, -1, 1, 2, 1, 2, 2, 3, 3, 2, 1, 1, -1, -1},
    {128, 80, 0, 0, 208, 144, 255, 192, 192, 128, 112, 176, 255, 255, 0, 0}, 546};

// The soldier charges: a skittish kind keeps its behaviour bits in spare cost slots, which then read as its charge
// data: the running bonus in percent (slot 8), the range it charges from in cells (slot 10); the slots that carry
// bits (4, 6, 7) and the experience cap (9) read as costs of 0, still passable.
constexpr int8_t SOLDIER_RUNNING_BONUS = 30, SOLDIER_CHARGE_RANGE_CELLS = 6;
void make_charger(monster_definition *definition)
{
    definition->flags |= _monster_is_skittish_flag;
    int8_t *slots = definition->terrain_costs;
    slots[4] = 0;
    slots[6] = int8_t(_monster_hack_unit_can_charge_flag);
    slots[7] = 0;
    slots[8] = SOLDIER_RUNNING_BONUS;
    slots[9] = 0;
    slots[10] = SOLDIER_CHARGE_RANGE_CELLS;
}

// Left alone, a missile unit walks up to a foe it sees out of range (within the pressing distance) instead of
// holding its ground, so that a lone straggler is hunted down. The bit lies in a skittish kind's spare cost slot 7;
// slots 4, 6 and 7 and the experience cap (9) then read as costs of 0; the gait's other costs stand.
void make_pressing_missile(monster_definition *definition)
{
    definition->flags |= _monster_is_skittish_flag;
    int8_t *slots = definition->terrain_costs;
    slots[4] = slots[6] = slots[9] = 0;
    slots[7] = int8_t(_monster_hack_extra_aggressive_missile_flag >> 8);
    definition->critical_distance = DEMO_MISSILE_PRESSING_DISTANCE;
}

// The kind every demo unit starts from: the demo collection's shared poses, its own idle, holding and attack, its
// gait, and one attack whose projectile comes with the units' combat.
monster_definition demo_unit_kind(tag object_tag, tag spelling_tag, int16_t idle, int16_t holding, int16_t attack,
    const demo_gait &gait)
{
    monster_definition definition = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, object_tag);
    int16_t *slots = definition.sequence_indexes;
    slots[_monster_sequence_idle] = idle;
    slots[_monster_sequence_moving] = DEMO_UNIT_WALKING_SEQUENCE;
    slots[_monster_sequence_turning] = DEMO_UNIT_TURNING_SEQUENCE;
    slots[_monster_sequence_blocking] = DEMO_UNIT_BLOCKING_SEQUENCE;
    slots[_monster_sequence_taking_damage] = DEMO_UNIT_TAKING_DAMAGE_SEQUENCE;
    slots[_monster_sequence_picking_up_object] = DEMO_UNIT_PICKING_UP_SEQUENCE;
    slots[_monster_sequence_celebration] = DEMO_UNIT_CELEBRATING_SEQUENCE;
    slots[_monster_sequence_transition_to_secondary_idle] = DEMO_UNIT_TO_SECONDARY_IDLE_SEQUENCE;
    slots[_monster_sequence_secondary_idle] = DEMO_UNIT_SECONDARY_IDLE_SEQUENCE;
    slots[_monster_sequence_transition_to_primary_idle] = DEMO_UNIT_TO_PRIMARY_IDLE_SEQUENCE;
    slots[_monster_sequence_running] = DEMO_UNIT_RUNNING_SEQUENCE;
    slots[_monster_sequence_holding_for_attack] = holding;
    slots[_monster_sequence_taunting] = DEMO_UNIT_TAUNTING_SEQUENCE;
    slots[_monster_sequence_head_shots] = DEMO_UNIT_HEAD_SHOT_SEQUENCE;
    slots[_monster_sequence_ammunition_icon] = DEMO_UNIT_AMMUNITION_ICON_SEQUENCE;
    std::copy(std::begin(gait.terrain_costs), std::end(gait.terrain_costs), definition.terrain_costs);
    std::copy(std::begin(gait.movement_modifiers), std::end(gait.movement_modifiers), definition.movement_modifiers);
    definition.turning_speed = gait.turning_speed;
    definition.spelling_string_list_tag = spelling_tag;
    definition.names_string_list_tag = DEMO_UNIT_NAMES_TAG;
    definition.number_of_attacks = 1;
    monster_attack_definition &strike = definition.attacks[0];
    strike.flags = _monster_attack_is_primary_flag;
    strike.sequences[0].sequence_index = attack;
    // Each side's markers lie within the other's search window, which reaches activation / 512 + 1 cells, three
    // quarters of them ahead: a unit takes its first target where it stands and walks up to it.
    definition.activation_distance = DEMO_UNIT_ACTIVATION_DISTANCE;
    // Hit, a unit bleeds; a blow it blocks raises dust; dying, it falls in blood, or blown apart in chunks by a
    // shock of more than half its vitality.
    definition.melee_impact_projectile_group_tag = DEMO_WOUND_GROUP_TAG;
    definition.blocked_impact_projectile_group_tag = DEMO_PARRY_GROUP_TAG;
    definition.dying_projectile_group_tag = DEMO_DEATH_GROUP_TAG;
    definition.exploding_projectile_group_tag = DEMO_HARD_DEATH_GROUP_TAG;
    return definition;
}

object_definition demo_unit_body(short_fixed vitality)
{
    object_definition body = *get_default_object_definition();
    body.flags = _object_definition_is_solid_flag | _draw_selection_box_flag | _draw_vitality_box_flag;
    body.maximum_vitality = vitality;
    body.maximum_vitality_delta = 64;
    body.minimum_damage = 8;
    // Drawn at 1.25 world units a pixel, a unit's figure stands a third of a cell tall at seven times that; the
    // delta varies the units' builds a little.
    body.scale_lower_bound = 7 * SHORT_FIXED_ONE;
    body.scale_delta = SHORT_FIXED_ONE / 2;
    return body;
}

// A small harmless effect: a few of the demo's puffs round the epicentre.
projectile_group_definition puffs(tag projectile_tag, int16_t count)
{
    return make_projectile_group(
        {make_projectile_group_part(projectile_tag, 1, 0, _projectile_group_part_is_central_flag),
            make_projectile_group_part(projectile_tag, int16_t(count - 1), 1)});
}

// A presentation-only swirl of the demo's puffs about a unit, ending by itself.
local_projectile_group_definition local_puffs(int16_t sequence, int16_t count, int32_t duration)
{
    local_projectile_group_definition group = *get_default_local_projectile_group_definition();
    group.flags = _group_projectiles_deleted_after_animation_completes_flag | _group_has_finite_duration_flag
        | _group_delete_after_particles_are_gone_flag;
    group.collection_reference_tag = DEMO_PROJECTILE_COLLECTION_REFERENCE_TAG;
    group.physics_tag = DEMO_BURST_SMOKE_PHYSICS_TAG;
    group.sequence_indexes[_group_sequence_in_flight] = sequence;
    group.target_number_lower_bound = count;
    group.target_number_delta = 2;
    group.radius_lower_bound = 32;
    group.radius_delta = 32;
    group.duration_lower_bound = duration;
    group.duration_delta = duration / 3;
    return group;
}

// The ground under a point, between the map's vertex heights.
world_distance ground_height(const content_map &map, world_distance x, world_distance y)
{
    const int32_t width = content_map_width(map), height = content_map_height(map);
    int32_t cx = std::clamp(x / WORLD_ONE, 0, width - 2), cy = std::clamp(y / WORLD_ONE, 0, height - 2);
    int32_t fx = x - cx * WORLD_ONE, fy = y - cy * WORLD_ONE;
    auto at = [&](int32_t i, int32_t j) { return int32_t(map.heights[size_t(j * width + i)]); };
    int32_t south = at(cx, cy) * (WORLD_ONE - fx) + at(cx + 1, cy) * fx;
    int32_t north = at(cx, cy + 1) * (WORLD_ONE - fx) + at(cx + 1, cy + 1) * fx;
    return world_distance((south * (WORLD_ONE - fy) + north * fy) / (WORLD_ONE * WORLD_ONE));
}

} // namespace

monster_definition demo_soldier_definition()
{
    monster_definition soldier = demo_unit_kind(DEMO_SOLDIER_OBJECT_TAG, SOLDIER_SPELLING_TAG,
        DEMO_SOLDIER_IDLE_SEQUENCE, DEMO_SOLDIER_HOLDING_SEQUENCE, DEMO_SOLDIER_THRUST_SEQUENCE, SOLDIER_GAIT);
    soldier.flavor_string_list_tag = SOLDIER_FLAVOUR_TAG;
    make_charger(&soldier);
    soldier.monster_class = _monster_class_melee;
    // A soldier with empty hands takes up the small things lying about.
    soldier.desired_projectile_volume = _volume_small;
    // It carries a few artifacts, starting with a pouch put away and a rod in hand.
    soldier.flags |= _monster_carries_multiple_artifacts_flag;
    soldier.maximum_artifacts_carried = DEMO_SOLDIER_ARTIFACTS_CARRIED;
    soldier.initial_artifacts_projectile_group_tag = DEMO_SOLDIER_ARTIFACTS_GROUP_TAG;
    soldier.base_movement_speed = 28;
    // A spear's reach, a thrust every two-thirds of a second, quicker with experience; a sturdy kind that shrugs off
    // a scratch before it flinches.
    monster_attack_definition &blow = soldier.attacks[0];
    blow.projectile_tag = DEMO_STRIKE_PROJECTILE_TAG;
    blow.minimum_range = 0;
    blow.maximum_range = DEMO_SOLDIER_REACH;
    blow.recovery_time = 20;
    blow.recovery_time_experience_delta = 2;
    soldier.flinch_system_shock = FIXED_ONE / 6;
    soldier.longest_range = DEMO_SOLDIER_REACH;
    soldier.combined_power = 2;
    soldier.cost = 2;
    return soldier;
}

monster_definition demo_archer_definition()
{
    monster_definition archer = demo_unit_kind(DEMO_ARCHER_OBJECT_TAG, ARCHER_SPELLING_TAG, DEMO_ARCHER_IDLE_SEQUENCE,
        DEMO_ARCHER_HOLDING_SEQUENCE, DEMO_ARCHER_DRAW_SEQUENCE, ARCHER_GAIT);
    archer.flavor_string_list_tag = ARCHER_FLAVOUR_TAG;
    archer.monster_class = _monster_class_missile;
    archer.base_movement_speed = 26;
    // Five cells on a flat arc, leading a walking target, a shot every second and a half from a quiver of a dozen
    // or so; the arrow's light fall lets its launch speed carry it past the longest range.
    monster_attack_definition &shot = archer.attacks[0];
    shot.flags |= _monster_attack_leads_target_flag | _monster_attack_uses_ammunition_flag;
    shot.projectile_tag = DEMO_ARROW_PROJECTILE_TAG;
    shot.minimum_range = 256;
    shot.maximum_range = DEMO_ARCHER_RANGE;
    shot.initial_velocity_lower_bound = 56;
    shot.initial_velocity_delta = 4;
    shot.initial_velocity_error = 2;
    shot.miss_fraction = FIXED_ONE / 10;
    shot.recovery_time = 45;
    archer.initial_ammunition_lower_bound = 12;
    archer.initial_ammunition_delta = 4;
    archer.maximum_ammunition_count = 16;
    archer.longest_range = DEMO_ARCHER_RANGE;
    make_pressing_missile(&archer);
    archer.combined_power = 3;
    archer.cost = 3;
    return archer;
}

monster_definition demo_bomber_definition()
{
    monster_definition bomber = demo_unit_kind(DEMO_BOMBER_OBJECT_TAG, BOMBER_SPELLING_TAG, DEMO_BOMBER_IDLE_SEQUENCE,
        DEMO_BOMBER_HOLDING_SEQUENCE, DEMO_BOMBER_THROW_SEQUENCE, BOMBER_GAIT);
    bomber.flavor_string_list_tag = BOMBER_FLAVOUR_TAG;
    bomber.monster_class = _monster_class_missile;
    bomber.base_movement_speed = 24;
    // A high lob over the front row, one to four cells, held back while the blast would hurt more friends than
    // foes; a few bombs, one every two and a half seconds.
    monster_attack_definition &toss = bomber.attacks[0];
    toss.flags |= _monster_attack_is_indirect_flag | _monster_attack_avoids_friendly_units_flag
        | _monster_attack_uses_ammunition_flag;
    toss.projectile_tag = DEMO_BOMB_PROJECTILE_TAG;
    toss.minimum_range = 512;
    toss.maximum_range = DEMO_BOMBER_RANGE;
    toss.initial_velocity_lower_bound = 68;
    toss.initial_velocity_delta = 6;
    toss.initial_velocity_error = 3;
    toss.recovery_time = 75;
    bomber.initial_ammunition_lower_bound = 4;
    bomber.initial_ammunition_delta = 2;
    bomber.maximum_ammunition_count = 6;
    bomber.longest_range = DEMO_BOMBER_RANGE;
    make_pressing_missile(&bomber);
    bomber.combined_power = 3;
    bomber.cost = 3;
    return bomber;
}

monster_definition demo_wildlife_definition(tag behaviour_tag)
{
    monster_definition animal = demo_unit_kind(DEMO_WILDLIFE_OBJECT_TAG, WILDLIFE_SPELLING_TAG,
        DEMO_ARCHER_IDLE_SEQUENCE, DEMO_ARCHER_IDLE_SEQUENCE, DEMO_ARCHER_IDLE_SEQUENCE, ARCHER_GAIT);
    animal.monster_class = _monster_class_ambient_life;
    animal.map_action_tag = behaviour_tag;
    animal.number_of_attacks = 0;
    animal.activation_distance = 0;
    animal.base_movement_speed = behaviour_tag == make_tag("soar") ? 40 : 30;
    animal.longest_range = 0;
    animal.combined_power = 0;
    animal.cost = 0;
    return animal;
}

artifact_definition demo_charm_definition()
{
    artifact_definition charm = *get_default_artifact_definition();
    charm.monster_restriction_tag = tag(NONE);
    charm.maximum_charges = NONE;
    charm.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    for (int16_t &sequence : charm.sequence_indexes) sequence = NONE;
    charm.sequence_indexes[_artifact_sequence_inventory] = _demo_item_sequence;
    for (file_tag &projectile : charm.projectile_tags) projectile = tag(NONE);
    charm.projectile_tags[_artifact_projectile_tag] = DEMO_ITEM_PROJECTILE_TAG;
    // Held, it changes no damage: every modifier is one.
    for (short_fixed &modifier : charm.bonus_effect_modifiers) modifier = SHORT_FIXED_ONE;
    charm.override_attack = *get_default_monster_attack_definition();
    charm.special_ability_string_list_tag = tag(NONE);
    charm.override_tag = tag(NONE);
    return charm;
}

namespace {

// An artifact drawn as the item lying about, lying as its own projectile, changing no damage and no kind.
artifact_definition demo_artifact(tag projectile_tag)
{
    artifact_definition artifact = demo_charm_definition();
    artifact.projectile_tags[_artifact_projectile_tag] = projectile_tag;
    return artifact;
}

// An attack in place of the holder's own: any kind plays the bomb thrower's throw for it.
monster_attack_definition artifact_attack(tag projectile_tag, short_world_distance minimum_range,
    short_world_distance maximum_range, short_world_distance velocity, int16_t recovery_time)
{
    monster_attack_definition attack = *get_default_monster_attack_definition();
    attack.flags = _monster_attack_is_primary_flag;
    attack.projectile_tag = projectile_tag;
    attack.sequences[0].sequence_index = DEMO_BOMBER_THROW_SEQUENCE;
    attack.minimum_range = minimum_range;
    attack.maximum_range = maximum_range;
    attack.initial_velocity_lower_bound = velocity;
    attack.initial_velocity_delta = 4;
    attack.initial_velocity_error = 2;
    attack.recovery_time = recovery_time;
    return attack;
}

} // namespace

// Three to five bolts, shot as arrows, shown as the share left of a full rod; it may not be put away while it has
// any, and goes with the last.
artifact_definition demo_rod_definition()
{
    artifact_definition rod = demo_artifact(DEMO_ROD_PROJECTILE_TAG);
    rod.flags = _artifact_overrides_owner_attack_flag | _artifact_vanishes_after_last_charge_flag
        | _artifact_cannot_be_holstered_flag | _artifact_display_charges_as_percent_flag;
    rod.initial_charges_lower_bound = 3;
    rod.initial_charges_delta = 2;
    rod.maximum_charges = 5;
    rod.override_attack = artifact_attack(DEMO_ARROW_PROJECTILE_TAG, 256, DEMO_ARCHER_RANGE, 56, 40);
    rod.override_attack.flags |= _monster_attack_leads_target_flag;
    return rod;
}

// One or two bombs, lobbed; another pouch picked up adds its bombs, up to six. Empty, it is kept for a refill.
artifact_definition demo_pouch_definition()
{
    artifact_definition pouch = demo_artifact(DEMO_POUCH_PROJECTILE_TAG);
    pouch.flags = _artifact_overrides_owner_attack_flag | _artifact_projectile_pickup_adds_charges_flag;
    pouch.initial_charges_lower_bound = 1;
    pouch.initial_charges_delta = 2;
    pouch.maximum_charges = 6;
    pouch.override_attack = artifact_attack(DEMO_BOMB_PROJECTILE_TAG, 512, DEMO_BOMBER_RANGE, 68, 75);
    pouch.override_attack.flags |= _monster_attack_is_indirect_flag | _monster_attack_avoids_friendly_units_flag;
    return pouch;
}

// Held, its holder runs as a swift soldier for twenty seconds; then it is gone.
artifact_definition demo_hourglass_definition()
{
    artifact_definition hourglass = demo_artifact(DEMO_HOURGLASS_PROJECTILE_TAG);
    hourglass.flags = _artifact_overrides_owner_monster_flag | _artifact_has_timed_expiry_flag;
    hourglass.override_tag = DEMO_RUNNER_MONSTER_TAG;
    hourglass.expiry_timer = DEMO_HOURGLASS_SECONDS;
    return hourglass;
}

// Worn, its holder is an archer drawn in the archer's colours of its owner.
artifact_definition demo_mask_definition()
{
    artifact_definition mask = demo_artifact(DEMO_MASK_PROJECTILE_TAG);
    mask.flags = _artifact_overrides_owner_monster_flag | _artifact_overrides_monster_collection_flag;
    mask.override_tag = DEMO_ARCHER_UNIT_TAG;
    return mask;
}

// Once taken up it is never dropped by an order.
artifact_definition demo_standard_definition()
{
    artifact_definition standard = demo_artifact(DEMO_STANDARD_PROJECTILE_TAG);
    standard.flags = _artifact_cannot_be_discarded_flag;
    return standard;
}

void add_demo_unit_markers(content_map *map)
{
    int16_t first_entry = 0;
    for (const marker_palette_entry &entry : map->palette)
        first_entry = int16_t(first_entry + (entry.type == _marker_monster));
    for (int16_t team = 0; team < DEMO_UNIT_SIDES; ++team) {
        for (tag unit : DEMO_UNIT_TAGS) map->palette.push_back(content_palette_entry(_marker_monster, unit, team));
    }
    // Each side a front row of three soldiers and behind it an archer, a bomb thrower and an archer; the west side
    // faces east, the east side west, four cells apart across the flat ground north of the pool.
    enum { SOLDIER, ARCHER, BOMBER };
    struct place {
        int kind;
        world_distance x, y; // the west side's; the east side's mirror them about the gap's middle
    };
    const place places[DEMO_UNITS_PER_SIDE] = {{SOLDIER, 40 * WORLD_ONE + 256, 32 * WORLD_ONE + 256},
        {SOLDIER, 40 * WORLD_ONE + 256, 33 * WORLD_ONE + 128}, {SOLDIER, 40 * WORLD_ONE + 256, 34 * WORLD_ONE},
        {ARCHER, 39 * WORLD_ONE + 256, 32 * WORLD_ONE + 256}, {BOMBER, 39 * WORLD_ONE + 256, 33 * WORLD_ONE + 128},
        {ARCHER, 39 * WORLD_ONE + 256, 34 * WORLD_ONE}};
    constexpr world_distance GAP_MIDDLE = 42 * WORLD_ONE + 256;
    // The middle of the west side's front row comes back when it falls; only one side's, so that the other can be
    // wiped out and the game end.
    constexpr int DEMO_RESPAWNING_PLACE = 1, DEMO_RESPAWNING_TEAM = 0;
    for (int16_t team = 0; team < DEMO_UNIT_SIDES; ++team) {
        for (const place &p : places) {
            world_distance x = team ? 2 * GAP_MIDDLE - p.x : p.x;
            int16_t entry = int16_t(first_entry + team * DEMO_UNIT_KINDS + p.kind);
            marker_data marker = content_marker(_marker_monster, entry, {x, p.y, ground_height(*map, x, p.y)},
                angle(team ? HALF_CIRCLE : 0));
            if (team == DEMO_RESPAWNING_TEAM && &p == &places[DEMO_RESPAWNING_PLACE])
                marker.flags |= _marker_respawns_flag;
            map->markers.push_back(marker);
        }
    }
}

std::vector<content_tag> demo_unit_tags()
{
    std::vector<content_tag> tags;
    tags.push_back(
        make_collection_reference_tag(DEMO_UNIT_COLLECTION_REFERENCE_TAG, "demo units", DEMO_UNIT_COLLECTION_TAG));
    const struct {
        tag monster, unit, object;
        const char *name;
        monster_definition definition;
        short_fixed vitality;
    } kinds[DEMO_UNIT_KINDS] = {
        {DEMO_SOLDIER_MONSTER_TAG, DEMO_SOLDIER_UNIT_TAG, DEMO_SOLDIER_OBJECT_TAG, "demo soldier",
            demo_soldier_definition(), short_fixed(SHORT_FIXED_ONE + SHORT_FIXED_ONE / 2)},
        {DEMO_ARCHER_MONSTER_TAG, DEMO_ARCHER_UNIT_TAG, DEMO_ARCHER_OBJECT_TAG, "demo archer", demo_archer_definition(),
            SHORT_FIXED_ONE},
        {DEMO_BOMBER_MONSTER_TAG, DEMO_BOMBER_UNIT_TAG, DEMO_BOMBER_OBJECT_TAG, "demo bomb thrower",
            demo_bomber_definition(), SHORT_FIXED_ONE},
    };
    for (const auto &kind : kinds) {
        tags.push_back(make_object_definition_tag(kind.object, kind.name, demo_unit_body(kind.vitality)));
        tags.push_back(make_monster_tag(kind.monster, kind.name, kind.definition));
        tags.push_back(make_unit_tag(kind.unit, kind.name,
            make_unit_definition(kind.monster, DEMO_UNIT_COLLECTION_REFERENCE_TAG)));
    }
    tags.push_back(
        make_object_definition_tag(DEMO_WILDLIFE_OBJECT_TAG, "demo wildlife", demo_unit_body(SHORT_FIXED_ONE / 2)));
    const struct {
        tag monster, unit, behaviour;
        const char *name;
    } wildlife[] = {{DEMO_DEER_MONSTER_TAG, DEMO_DEER_UNIT_TAG, make_tag("deer"), "demo deer"},
        {DEMO_CHICKEN_MONSTER_TAG, DEMO_CHICKEN_UNIT_TAG, make_tag("chic"), "demo chicken"},
        {DEMO_BIRD_MONSTER_TAG, DEMO_BIRD_UNIT_TAG, make_tag("soar"), "demo soaring bird"}};
    for (const auto &kind : wildlife) {
        tags.push_back(make_monster_tag(kind.monster, kind.name, demo_wildlife_definition(kind.behaviour)));
        tags.push_back(make_unit_tag(kind.unit, kind.name,
            make_unit_definition(kind.monster, DEMO_UNIT_COLLECTION_REFERENCE_TAG)));
    }
    tags.push_back(make_string_list_tag(WILDLIFE_SPELLING_TAG, "demo wildlife", {"Animal", "Animals", "Empty"}));
    // Singular, plural and the text of an empty inventory.
    tags.push_back(make_string_list_tag(SOLDIER_SPELLING_TAG, "demo soldier", {"Soldier", "Soldiers", "Empty"}));
    tags.push_back(make_string_list_tag(ARCHER_SPELLING_TAG, "demo archer", {"Archer", "Archers", "Empty"}));
    tags.push_back(
        make_string_list_tag(BOMBER_SPELLING_TAG, "demo bomb thrower", {"Bomb Thrower", "Bomb Throwers", "Empty"}));
    // One line of each kind's flavour shows under a lone unit, chosen by the unit's seed.
    tags.push_back(make_string_list_tag(SOLDIER_FLAVOUR_TAG, "demo soldier flavour",
        {"Holds the line with a spear and a borrowed shield.", "Charges first and asks later.",
            "Has never lost a boot in the marsh."}));
    tags.push_back(make_string_list_tag(ARCHER_FLAVOUR_TAG, "demo archer flavour",
        {"Counts every arrow twice.", "Shoots best from behind a soldier."}));
    tags.push_back(make_string_list_tag(BOMBER_FLAVOUR_TAG, "demo bomb thrower flavour",
        {"Keeps the fuses dry and the pouch shut.", "Throws high so the bombs fall soft."}));
    tags.push_back(make_string_list_tag(DEMO_UNIT_NAMES_TAG, "demo unit names",
        {"Aldo", "Brenna", "Corin", "Dagny", "Edric", "Fenna", "Garth", "Hilde", "Ivo", "Jora"}));
    tags.push_back(make_artifact_tag(DEMO_CHARM_ARTIFACT_TAG, "demo charm", demo_charm_definition()));
    const struct {
        tag artifact;
        const char *name;
        artifact_definition definition;
    } artifacts[] = {
        {DEMO_ROD_ARTIFACT_TAG, "demo rod", demo_rod_definition()},
        {DEMO_POUCH_ARTIFACT_TAG, "demo pouch", demo_pouch_definition()},
        {DEMO_HOURGLASS_ARTIFACT_TAG, "demo hourglass", demo_hourglass_definition()},
        {DEMO_MASK_ARTIFACT_TAG, "demo mask", demo_mask_definition()},
        {DEMO_STANDARD_ARTIFACT_TAG, "demo standard", demo_standard_definition()},
    };
    for (const auto &artifact : artifacts)
        tags.push_back(make_artifact_tag(artifact.artifact, artifact.name, artifact.definition));
    // The hourglass's runner: a soldier half as fast again, with no artifacts of its own.
    monster_definition runner = demo_soldier_definition();
    runner.base_movement_speed = 42;
    runner.flags &= ~_monster_carries_multiple_artifacts_flag;
    runner.initial_artifacts_projectile_group_tag = 0;
    tags.push_back(make_monster_tag(DEMO_RUNNER_MONSTER_TAG, "demo runner", runner));
    // The put-away pouch first: the rod, which may not be put away, then stays in hand.
    tags.push_back(make_projectile_group_tag(DEMO_SOLDIER_ARTIFACTS_GROUP_TAG, "demo soldier artifacts",
        make_projectile_group({make_projectile_group_part(DEMO_POUCH_PROJECTILE_TAG, 1, 0),
            make_projectile_group_part(DEMO_ROD_PROJECTILE_TAG, 1, 0)})));

    // The unit module's own effects, each a puff or two: healing in the water's blue, paralysis and holding in
    // smoke, stoning in masonry dust, teleports in splashes.
    const struct {
        tag group;
        const char *name;
        tag projectile;
        int16_t count;
    } internal_groups[] = {
        {make_tag("inhs"), "healing start", DEMO_SPLASH_PROJECTILE_TAG, 3},
        {make_tag("inhe"), "healing", DEMO_SPLASH_PROJECTILE_TAG, 1},
        {make_tag("inps"), "paralysis start", DEMO_CONTRAIL_PROJECTILE_TAG, 3},
        {make_tag("inpe"), "paralysis", DEMO_CONTRAIL_PROJECTILE_TAG, 1},
        {make_tag("inpd"), "paralysis done", INTERNAL_SMOKE_TRAIL_PROJECTILE_TAG, 2},
        {make_tag("inss"), "stoning start", INTERNAL_MASONARY_DUST_PROJECTILE_TAG, 3},
        {make_tag("inse"), "stoning", INTERNAL_MASONARY_DUST_PROJECTILE_TAG, 1},
        {make_tag("insi"), "stone impact", INTERNAL_MASONARY_DUST_PROJECTILE_TAG, 1},
        {make_tag("insd"), "stone detonation", INTERNAL_MASONARY_DUST_PROJECTILE_TAG, 4},
        {make_tag("inti"), "teleport in", DEMO_SPLASH_PROJECTILE_TAG, 4},
        {make_tag("into"), "teleport out", DEMO_SPLASH_PROJECTILE_TAG, 4},
        {make_tag("inte"), "tain", DEMO_CONTRAIL_PROJECTILE_TAG, 2},
        {make_tag("in01"), "hold", INTERNAL_SMOKE_TRAIL_PROJECTILE_TAG, 1},
    };
    for (const auto &group : internal_groups) {
        tags.push_back(make_projectile_group_tag(group.group, group.name, puffs(group.projectile, group.count)));
    }
    tags.push_back(make_local_projectile_group_tag(DEMO_CENSORED_DEATH_GROUP_TAG, "censored death",
        local_puffs(_demo_puff_sequence, 6, 30)));
    tags.push_back(make_local_projectile_group_tag(DEMO_CONFUSION_GROUP_TAG, "confusion",
        local_puffs(_demo_splash_sequence, 3, 90)));
    return tags;
}

} // namespace vesk
