// demo_effects.cpp: the demo map's presentation effects: smoke on the barrel chunks, a campfire placed by a marker,
// ripples on the pond, the barrel burst's shockwave and a lightning projectile with its bolt.

#include "content/demo_effects.h"

#include "content/demo_projectiles.h"
#include "content/effect_writer.h"
#include "content/local_projectile_writer.h"
#include "content/projectile_writer.h"
#include "world/markers.h"
#include "world/projectile_definitions.h"

namespace vesk {

namespace {

// Builds the records behind the demo map's effects and ties two of them to the map and its water.
// Most builders copy an engine default record and override what differs, while the physics records
// start zeroed. Smoke, campfire and ripples go through effect_group, which gives them a common
// look and no stain. demo_effect_tags then stores the records under the tags by which they name
// one another: a group its physics, the lightning projectile its bolt. The two add functions write
// only tags, indexes and settings, so the map and media they change need the tags from
// demo_effect_tags beside them.
local_projectile_group_definition effect_group(uint32_t flags, int16_t sequence, file_tag physics)
{
    local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
    definition.flags = flags;
    definition.collection_reference_tag = DEMO_EFFECTS_REFERENCE_TAG;
    definition.physics_tag = physics;
    definition.sequence_indexes[_group_sequence_in_flight] = sequence;
    definition.sequence_indexes[_group_sequence_stain] = NONE;
    definition.scale_lower_bound = 224;
    definition.scale_delta = 64;
    definition.animation_rate_lower_bound = 224;
    definition.animation_rate_delta = 64;
    return definition;
}

// Smoke rises slowly and drifts with the wind, fading out as it goes.
local_projectile_group_definition smoke_group()
{
    // The ending flags work together: the group stops creating particles during its ending
    // transition and is deleted once the remaining ones are gone, so the smoke thins out instead
    // of vanishing at once.
    local_projectile_group_definition smoke = effect_group(_group_projectiles_deleted_after_time_expires_flag
            | _group_projectiles_affected_by_wind_flag | _group_projectiles_always_start_at_first_animation_frame_flag
            | _group_has_ending_transition_flag | _group_ending_transition_stop_creating_particles_flag
            | _group_delete_after_particles_are_gone_flag | _group_update_per_tick_flag,
        _effect_sequence_smoke, DEMO_SMOKE_PHYSICS_TAG);
    // Each lower bound is paired with a delta giving the spread above it: the target number starts
    // at 4 and varies by 2, the expiration time starts at 20 and varies by 10.
    smoke.target_number_lower_bound = 4;
    smoke.target_number_delta = 2;
    smoke.radius_lower_bound = 16;
    smoke.radius_delta = 32;
    smoke.expiration_time_lower_bound = 20;
    smoke.expiration_time_delta = 10;
    smoke.transfer_mode = _transfer_mode_fade_out_over_time;
    smoke.ending_transition_time_lower_bound = 30;
    return smoke;
}

// Has a startup transition but sets no ending one, unlike the smoke: over the startup time both
// the number of flames and their transparency change, so the fire builds up instead of appearing
// at full strength.
local_projectile_group_definition campfire_group()
{
    local_projectile_group_definition fire = effect_group(_group_projectiles_deleted_after_time_expires_flag
            | _group_has_startup_transition_flag | _group_startup_transition_affects_target_number_flag
            | _group_startup_transition_affects_transparency_flag | _group_casts_reflections_flag,
        _effect_sequence_flame, DEMO_FLAME_PHYSICS_TAG);
    fire.target_number_lower_bound = 10;
    fire.target_number_delta = 4;
    fire.radius_lower_bound = 40;
    fire.radius_delta = 80;
    fire.expiration_time_lower_bound = 15;
    fire.expiration_time_delta = 15;
    fire.transfer_mode = _transfer_mode_fade_out_over_time;
    fire.height_offset = 40;
    fire.startup_transition_time_lower_bound = 60;
    return fire;
}

// A ripple lives as long as its animation, so no expiration time is set and the fade follows the
// animation too. The animation rate from effect_group therefore also governs how long a ripple
// lasts. It names no physics record.
local_projectile_group_definition ripple_group()
{
    local_projectile_group_definition ripple = effect_group(_group_is_media_surface_effect_flag
            | _group_projectiles_deleted_after_animation_completes_flag
            | _group_projectiles_always_start_at_first_animation_frame_flag | _group_always_update_physics_flag,
        _effect_sequence_ripple, tag(NONE));
    ripple.transfer_mode = _transfer_mode_fade_out_over_animation;
    return ripple;
}

// Supplies the motion named by DEMO_SMOKE_PHYSICS_TAG; fields not set here stay zero.
local_physics_definition rising_smoke()
{
    linear_physics_definition linear = {};
    // With 1 << 16 as the unit, x and y start at -2 with a spread of 4, so they centre on zero and
    // the smoke leans to no side, while z starts at 3 with a spread of 2 and so is upward from the
    // start.
    linear.initial_linear_velocity_min = {-2 << 16, -2 << 16, 3 << 16};
    linear.initial_linear_velocity_delta = {4 << 16, 4 << 16, 2 << 16};
    // Half a unit of random acceleration sideways and none in z, so the randomness doesn't disturb
    // the climb.
    linear.random_acceleration = {1 << 15, 1 << 15, 0};
    return make_local_physics(_linear, linear);
}

// Flames circle the fire's centre and flicker up and down.
local_physics_definition circling_flames()
{
    cylindrical_physics_definition cylindrical = {};
    cylindrical.initial_angular_velocity_min = 300;
    cylindrical.initial_angular_velocity_delta = 600;
    cylindrical.initial_z_deviation = 60;
    cylindrical.attraction_constant = 2000;
    cylindrical.radial_velocity = -1 << 15;
    return make_local_physics(_cylindrical, cylindrical);
}

// The shockwave flag goes with the ring sequence, thickness and height offset below. The cutoff
// radius of 2048 equals four of the 512-unit steps in which DEMO_CAMPFIRE_POSITION is written.
mesh_effect_definition shockwave()
{
    mesh_effect_definition wave = *get_default_mesh_effect_definition();
    wave.flags = _mesh_effect_has_shockwave_flag;
    wave.amplitude = 160;
    wave.cutoff_radius = 2048;
    wave.velocity = 120;
    wave.camera_shaking_type = 1;
    wave.collection_reference_tag = DEMO_EFFECTS_REFERENCE_TAG;
    wave.sequence_index = _effect_sequence_ring;
    wave.number_of_radial_points = 24;
    wave.shockwave_thickness = 256;
    wave.shockwave_height_offset = 64;
    return wave;
}

// The scar flag and the stain sequence belong together: the flag asks for a mark on the ground and
// the sequence supplies its picture. Fork and main bolt have sequences of their own in the same
// collection.
lightning_definition bolt()
{
    lightning_definition definition = *get_default_lightning_definition();
    definition.flags = _lightning_scars_ground_flag;
    definition.collection_reference_tag = DEMO_EFFECTS_REFERENCE_TAG;
    definition.sequence_indexes[_lightning_sequence_fork] = _effect_sequence_fork;
    definition.sequence_indexes[_lightning_sequence_main_bolt] = _effect_sequence_bolt;
    definition.sequence_indexes[_lightning_sequence_stain] = _effect_sequence_scar;
    definition.velocity = 400;
    definition.shock_duration = 20;
    definition.fade_duration = 20;
    definition.apparent_number_of_bolts = 2;
    return definition;
}

// Joins an ordinary projectile record to the bolt: the lightning flag marks its kind and
// lightning_tag names the record made by bolt(). Its collection and object tags are not among
// those demo_effect_tags builds, so they must be supplied as well.
projectile_definition lightning_projectile()
{
    projectile_definition definition = *get_default_projectile_definition();
    definition.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    definition.object_tag = DEMO_FLOATING_OBJECT_TAG;
    definition.sequence_indexes[_projectile_sequence_in_flight] = _demo_puff_sequence;
    definition.flags = _projectile_is_lightning_flag;
    definition.lightning_tag = DEMO_LIGHTNING_TAG;
    definition.projectile_class = _projectile_class_unknown;
    definition.detonation_frequency = 0;
    definition.lifespan_lower_bound = 60;
    return definition;
}

} // namespace

// Requires a valid map. Each call appends another palette entry and marker, so calling it twice
// places two campfires.
void add_demo_effect_markers(content_map *map)
{
    int16_t entry = 0;
    // A marker's index counts only palette entries of its own type, not positions in the whole
    // palette. With two groups already present among other entries, entry becomes 2, the third
    // group. The count must come before the push_back, or it would include the new entry and point
    // one past it.
    for (const marker_palette_entry &existing : map->palette) entry += existing.type == _marker_local_projectile_group;
    map->palette.push_back(content_palette_entry(_marker_local_projectile_group, DEMO_CAMPFIRE_GROUP_TAG));
    map->markers.push_back(content_marker(_marker_local_projectile_group, entry, DEMO_CAMPFIRE_POSITION));
}

// Overrides these four fields and leaves the rest of the caller's record alone. The ripple group
// is named by tag only.
void add_demo_media_surface_effects(media_definition *media)
{
    media->surface_effect_local_projectile_group_tag = DEMO_RIPPLE_GROUP_TAG;
    media->surface_effect_density = 1200;
    media->effects_per_cell = 1;
    media->time_between_building_effects = 10;
}

// Names may repeat, as with the collection and its reference or the bolt and its projectile; the
// group and the tag tell them apart. A record added above must be listed here too, or the tag
// naming it leads nowhere.
std::vector<content_tag> demo_effect_tags()
{
    return {make_collection_tag(DEMO_EFFECTS_COLLECTION_TAG, "demo effects", effects_collection()),
        make_collection_reference_tag(DEMO_EFFECTS_REFERENCE_TAG, "demo effects", DEMO_EFFECTS_COLLECTION_TAG),
        make_local_physics_tag(DEMO_SMOKE_PHYSICS_TAG, "demo rising smoke", rising_smoke()),
        make_local_physics_tag(DEMO_FLAME_PHYSICS_TAG, "demo circling flames", circling_flames()),
        make_local_projectile_group_tag(DEMO_CHUNK_SMOKE_GROUP_TAG, "demo smoke", smoke_group()),
        make_local_projectile_group_tag(DEMO_CAMPFIRE_GROUP_TAG, "demo campfire", campfire_group()),
        make_local_projectile_group_tag(DEMO_RIPPLE_GROUP_TAG, "demo ripples", ripple_group()),
        make_mesh_effect_tag(DEMO_SHOCKWAVE_TAG, "demo shockwave", shockwave()),
        make_lightning_tag(DEMO_LIGHTNING_TAG, "demo lightning", bolt()),
        make_projectile_tag(DEMO_LIGHTNING_PROJECTILE_TAG, "demo lightning", lightning_projectile())};
}

} // namespace vesk
