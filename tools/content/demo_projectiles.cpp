// demo_projectiles.cpp: the demo map's projectiles: items lying about, barrels that fall and burst into chunks with
// contrails and stains, the units' strikes, arrows and bombs and what shows where they hurt, the internal dust and
// smoke, the water's splashes and a wind.

#include "content/demo_projectiles.h"

#include <string>

#include "content/demo_collections.h"
#include "content/demo_effects.h"
#include "content/demo_sounds.h"
#include "content/demo_units.h"
#include "content/local_projectile_writer.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "world/markers.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// A sequence of growing puffs of a ramp, played once.
void add_puffs(content_collection *collection, const char *name, byte ramp, int16_t frames, int16_t ticks_per_frame)
{
    // The sequence is built as a local and copied into the collection at the end, so its frames
    // can be gathered first. Fields not set here keep the values a new content_sequence starts
    // with.
    content_sequence sequence;
    sequence.name = name;
    sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
    sequence.pixels_to_world = 0x2000;
    sequence.ticks_per_frame = ticks_per_frame;
    // One radius and one height serve the whole sequence, while the drawn puff grows from frame to
    // frame. They do not follow the frames argument.
    sequence.radius = 4 << 16;
    sequence.height1 = 8 << 16;
    for (int16_t frame = 0; frame < frames; ++frame) {
        content_bitmap puff = blank(16, 16);
        // Both radii grow by 1.5 pixels a frame: four frames give 2, 3.5, 5 and 6.5, which stay
        // within the 8 pixels from the centre to the bitmap's edge. A fifth frame would just reach
        // the edge at 8 and a sixth, at 9.5, would be larger than the bitmap, so a longer sequence
        // needs a bigger bitmap or smaller steps.
        draw_ellipse(&puff, 8, 8, 2.0 + 1.5 * frame, 2.0 + 1.5 * frame, ramp);
        std::string bitmap_name = std::string(name) + " " + std::to_string(frame);
        int16_t bitmap = add_bitmap(collection, bitmap_name.c_str(), std::move(puff), true);
        // NONE stands where add_stain gives a shadow map's index, so a puff darkens no ground. The
        // point {8, 8} is the middle of the 16 by 16 bitmap, which makes the puff swell about its
        // centre rather than up from its foot.
        sequence.frames.push_back({NONE, {add_instance(collection, bitmap, {8, 8}, {8, 8})}});
    }
    // The sequence goes on the end of the collection, so its index is settled by the order in
    // which the sequences are added.
    collection->sequences.push_back(sequence);
}

// A flat stain, burned into the ground with a shadow map of its size.
void add_stain(content_collection *collection, const char *name, int16_t width, int16_t height, byte ramp)
{
    // A stain is one bitmap, one shadow map and a sequence of a single frame that ties the two
    // together.
    content_bitmap stain = blank(width, height);
    draw_ellipse(&stain, width / 2.0, height / 2.0, width / 2.0, height / 2.0, ramp);
    // Its shadow map, of the same size, darkens the ground under it.
    content_bitmap darkening = blank(width, height);
    // Pixel value 0 counts as empty: it stays 0 in the shadow map, and any other value becomes 96,
    // whatever its shade. The loop uses one index for both bitmaps, so they must have the same
    // size, and it has to run before the stain's pixels are moved away below.
    for (size_t i = 0; i < stain.pixels.size(); ++i) darkening.pixels[i] = stain.pixels[i] ? byte(96) : byte(0);
    int16_t bitmap = add_bitmap(collection, name, std::move(stain));
    int16_t shadow_bitmap = add_bitmap(collection, (std::string(name) + " shadow").c_str(), std::move(darkening));
    // The origin is the middle of the stain with 16 bits of fraction: a 24 by 16 stain gives 12 <<
    // 16 and 8 << 16. The halves are whole-number divisions, so an odd width or height would round
    // down and shift the middle by half a pixel.
    collection->shadow_maps.push_back({0, fixed(width / 2) << 16, fixed(height / 2) << 16, shadow_bitmap});
    content_sequence sequence;
    sequence.name = name;
    // The frame names its shadow map by index, and size() - 1 is the one just appended. Adding the
    // shadow map after this line would leave the frame pointing at the wrong one, or at -1 in a
    // collection that had none.
    sequence.frames.push_back({int16_t(collection->shadow_maps.size() - 1),
        {add_instance(collection, bitmap, {int16_t(width / 2), int16_t(height / 2)},
            {int16_t(width / 2), int16_t(height / 2)})}});
    collection->sequences.push_back(sequence);
}

// Common start of the definitions that are not made by a make_ helper: the defaults, with this
// file's collection, an object for the physics and the sequence shown in flight. Callers then set
// only what differs.
projectile_definition base_definition(tag object_tag, int16_t sequence)
{
    // The default is copied out of the pointer, so the changes below stay in this definition and
    // do not reach the shared default.
    projectile_definition definition = *get_default_projectile_definition();
    definition.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    definition.object_tag = object_tag;
    definition.sequence_indexes[_projectile_sequence_in_flight] = sequence;
    return definition;
}

// A puff that ends with its own animation: dust, smoke, contrails and splashes.
projectile_definition puff_definition(int16_t sequence, short_fixed animation_rate)
{
    // Puffs use the floating object, whose gravity is 0, so they hang where they appear instead of
    // dropping.
    projectile_definition definition = base_definition(DEMO_FLOATING_OBJECT_TAG, sequence);
    definition.flags = _projectile_detonates_when_animation_loops_flag | _projectile_can_be_mirrored_flag;
    // The rate is what sets the puffs of one sequence apart: the contrail, the masonry dust and
    // the smoke trail all play the puff sequence, at 192, 384 and 512.
    definition.animation_rate_lower_bound = animation_rate;
    definition.projectile_class = _projectile_class_unknown;
    return definition;
}

// Negative gravity and velocity point down. Of the objects here this is the one given a vitality
// of its own, and its flags stay those of the default definition.
object_definition barrel_object()
{
    object_definition definition = *get_default_object_definition();
    definition.gravity = -3;
    definition.elasticity = 48;
    definition.terminal_velocity = -60;
    definition.maximum_vitality = SHORT_FIXED_ONE;
    return definition;
}

// Chunks bounce a little more than barrels, 64 against 48, and area damage passes them by. The
// plain item and the artifact items use this object too, so a change here alters how they fall and
// settle as well.
object_definition chunk_object()
{
    object_definition definition = *get_default_object_definition();
    definition.flags = _object_cannot_be_deflected_flag | _object_ignores_area_of_effect_damage_flag;
    definition.gravity = -3;
    definition.elasticity = 64;
    definition.terminal_velocity = -60;
    return definition;
}

// Arrows and bombs fly on their launch and fall by their gravity, which the attacks' aim solves for: an arrow
// lightly, for its flat shot, a bomb heavily, for its high lob.
object_definition missile_object(short_world_distance gravity)
{
    object_definition definition = *get_default_object_definition();
    // This assignment replaces the default's flags rather than adding to them. Unlike chunks and
    // puffs, missiles are not given the flag that ignores area damage.
    definition.flags = _object_cannot_be_deflected_flag;
    definition.gravity = gravity;
    definition.terminal_velocity = -80;
    return definition;
}

// Shared by all the puffs and by the melee strike, none of which should fall.
object_definition floating_object()
{
    object_definition definition = *get_default_object_definition();
    definition.flags = _object_cannot_be_deflected_flag | _object_ignores_area_of_effect_damage_flag;
    definition.gravity = 0;
    return definition;
}

} // namespace

// Builds the bitmaps and sequences that the projectile definitions show. The definitions pick a
// sequence by its index through the _demo_ sequence constants, so the order of the calls here must
// agree with those constants: putting a new sequence in the middle would shift each later one, and
// a new one belongs at the end.
content_collection demo_projectile_collection()
{
    content_collection collection;
    collection.colors = sprite_palette();
    content_bitmap barrel = blank(12, 16);
    draw_ellipse(&barrel, 6, 8, 6, 8, BROWN);
    // The lid is drawn after the body because it covers the body's upper pixels; in the other
    // order the brown would hide it.
    draw_ellipse(&barrel, 6, 4, 5, 1.5, RED);
    // The point {6, 15} is the middle column and the lowest row of the 12 by 16 bitmap, so the
    // barrel stands on its position. The other still sprites follow the same rule, such as {3, 5}
    // for the 6 by 6 chunk, while puffs are held by their centre.
    add_still(&collection, "barrel", std::move(barrel), {6, 15}, 6 << 16, 16 << 16);
    content_bitmap chunk = blank(6, 6);
    draw_ellipse(&chunk, 3, 3, 3, 2.5, BROWN);
    add_still(&collection, "chunk", std::move(chunk), {3, 5}, 2 << 16, 4 << 16);
    content_bitmap item = blank(8, 8);
    draw_ellipse(&item, 4, 4, 3, 4, GREEN);
    add_still(&collection, "item", std::move(item), {4, 7}, 3 << 16, 6 << 16);
    // Four frames of 3 ticks make 12 ticks for the puff, and three frames of 2 ticks make 6 for
    // the splash, before a definition's animation rate comes in.
    add_puffs(&collection, "puff", GREY, 4, 3);
    add_puffs(&collection, "splash", CLOAK, 3, 2);
    add_stain(&collection, "scorch", 24, 16, GREY);
    add_stain(&collection, "smudge", 6, 4, BROWN);
    content_bitmap arrow = blank(8, 3);
    draw_ellipse(&arrow, 4, 1.5, 4, 1, BROWN);
    add_still(&collection, "arrow", std::move(arrow), {4, 2}, 1 << 16, 2 << 16);
    content_bitmap bomb = blank(7, 7);
    draw_ellipse(&bomb, 3.5, 3.5, 3.5, 3.5, GREY + 3);
    add_still(&collection, "bomb", std::move(bomb), {3, 6}, 3 << 16, 6 << 16);
    add_puffs(&collection, "blood", RED, 3, 2);
    return collection;
}

// The barrel falls, comes to rest and detonates, and the detonation brings together the damage
// below, the scorch on the ground and the burst group with its chunks, smoke, shock and sound.
projectile_definition demo_barrel_definition()
{
    projectile_definition barrel = base_definition(DEMO_BARREL_OBJECT_TAG, _demo_barrel_sequence);
    barrel.flags = _projectile_detonates_at_rest_flag | _projectile_can_set_landscape_on_fire_flag;
    barrel.projectile_class = _projectile_class_explosive_object;
    barrel.sequence_indexes[_projectile_sequence_detonation_stain] = _demo_scorch_sequence;
    barrel.detonation_projectile_group_tag = DEMO_BARREL_BURST_GROUP_TAG;
    barrel.detonation_velocity = 24;
    barrel.detonation_frequency = 0;
    barrel.splash_or_rebound_effect_type = _large_splash_or_rebound;
    barrel.damage.type = _damage_explosion;
    barrel.damage.flags = _damage_instantaneous_flag;
    // The damage starts at twice SHORT_FIXED_ONE, which is twice the full vitality barrel_object
    // gives a barrel.
    barrel.damage.damage_lower_bound = 2 * SHORT_FIXED_ONE;
    // The radius is a lower bound with a spread on top: 600 plus up to 200, so between 600 and
    // 800.
    barrel.damage.radius_lower_bound = 600;
    barrel.damage.radius_delta = 200;
    barrel.damage.damage_to_velocity = 64;
    return barrel;
}

// A spear's thrust: a third to a half of a soldier's vitality, and a small shove.
projectile_definition demo_strike_definition()
{
    // The strike shows the blood sequence as its own sprite and rides on the floating object, so
    // it does not drop on its way to the target.
    return make_melee_strike_definition(DEMO_PROJECTILE_COLLECTION_TAG, DEMO_FLOATING_OBJECT_TAG, _demo_blood_sequence,
        make_damage(_damage_steel_slashing, 0, SHORT_FIXED_ONE / 2, SHORT_FIXED_ONE / 4, SHORT_FIXED_ONE / 8));
}

// An arrow: a third of an archer's vitality or so; steel-tipped, so that it bleeds where it strikes.
projectile_definition demo_arrow_definition()
{
    // The arrow's object is the missile object with gravity -1. Its damage carries no flags, where
    // the bomb's is marked as area damage that cannot be blocked.
    return make_arrow_definition(DEMO_PROJECTILE_COLLECTION_TAG, DEMO_ARROW_OBJECT_TAG, _demo_arrow_sequence,
        make_damage(_damage_steel_slashing, 0, SHORT_FIXED_ONE / 3, SHORT_FIXED_ONE / 6, SHORT_FIXED_ONE / 16));
}

// A bomb: the blast grows from where it lands to about a cell across, most of an archer's vitality at its heart
// and less towards its edge, throwing the small things about; a parry only halves it.
projectile_definition demo_bomb_definition()
{
    projectile_definition bomb = make_bomb_definition(DEMO_PROJECTILE_COLLECTION_TAG, DEMO_BOMB_OBJECT_TAG,
        _demo_bomb_sequence,
        make_damage(_damage_explosion, _damage_area_of_effect_flag | _damage_cannot_be_blocked_flag,
            3 * SHORT_FIXED_ONE / 4, SHORT_FIXED_ONE / 4, SHORT_FIXED_ONE, {320, 128, 48}),
        DEMO_BOMB_BURST_GROUP_TAG);
    // The stain and the splash size are set on the finished definition because they are not among
    // the arguments of make_bomb_definition. The scorch is the one the barrel leaves.
    bomb.sequence_indexes[_projectile_sequence_detonation_stain] = _demo_scorch_sequence;
    bomb.splash_or_rebound_effect_type = _medium_splash_or_rebound;
    return bomb;
}

// Adds palette entries and markers for the items, the artifacts and the barrels, and gives the map
// its wind. The tags named here are defined by demo_projectile_tags, so a map that calls this
// needs those tags too.
void add_demo_projectile_markers(content_map *map)
{
    // These are positions among the palette's projectile entries, not in the whole palette. They
    // hold as long as the palette has no projectile entry before this call and the item is pushed
    // before the barrel; entries of other types do not matter.
    int16_t item_entry = 0, barrel_entry = 1;
    map->palette.push_back(content_palette_entry(_marker_projectile, DEMO_ITEM_PROJECTILE_TAG));
    map->palette.push_back(content_palette_entry(_marker_projectile, DEMO_BARREL_PROJECTILE_TAG));
    // Items lie still on the flat ground east of the building; barrels fall onto it and into the pond.
    const world_point3d items[] = {{36 * WORLD_ONE, 26 * WORLD_ONE, 256}, {37 * WORLD_ONE + 200, 27 * WORLD_ONE, 256},
        {35 * WORLD_ONE, 25 * WORLD_ONE + 300, 256}};
    for (const world_point3d &at : items) map->markers.push_back(content_marker(_marker_projectile, item_entry, at));
    // The artifacts lie dormant among them and on the way the sides march, nearer the units' markers.
    const struct {
        tag projectile;
        world_point3d at;
    } artifacts[] = {
        {DEMO_ROD_PROJECTILE_TAG, {38 * WORLD_ONE, 28 * WORLD_ONE, 256}},
        {DEMO_POUCH_PROJECTILE_TAG, {38 * WORLD_ONE + 300, 29 * WORLD_ONE, 256}},
        {DEMO_POUCH_PROJECTILE_TAG, {39 * WORLD_ONE, 28 * WORLD_ONE + 200, 256}},
        {DEMO_HOURGLASS_PROJECTILE_TAG, {37 * WORLD_ONE, 29 * WORLD_ONE, 256}},
        {DEMO_MASK_PROJECTILE_TAG, {39 * WORLD_ONE + 300, 29 * WORLD_ONE + 300, 256}},
        {DEMO_STANDARD_PROJECTILE_TAG, {36 * WORLD_ONE + 300, 28 * WORLD_ONE + 100, 256}},
    };
    // Finds the artifact's palette entry or adds it. With three unit entries ahead of the item and
    // the barrel, the rod sees two projectile entries and takes number 2, though it lands at
    // position 5 of the palette. The first pouch then takes 3, and the second pouch finds that
    // entry and shares it.
    for (const auto &artifact : artifacts) {
        // A marker names its palette entry among those of its own type.
        int16_t entry = NONE, projectile_entries = 0;
        for (const marker_palette_entry &known : map->palette) {
            // Entries of other types are passed over without being counted, which is what keeps
            // the number relative to the projectile type.
            if (known.type != _marker_projectile) continue;
            // The number is taken before the count goes up, so the first projectile entry is 0.
            // The loop runs on after a match; the count matters only when nothing matches.
            if (known.tag == artifact.projectile) entry = projectile_entries;
            ++projectile_entries;
        }
        // With no match, the count of projectile entries is exactly the number the new entry will
        // have. It is added after the loop has ended, since growing the palette while walking it
        // could invalidate the walk.
        if (entry == NONE) {
            entry = projectile_entries;
            map->palette.push_back(content_palette_entry(_marker_projectile, artifact.projectile));
        }
        map->markers.push_back(content_marker(_marker_projectile, entry, artifact.at));
    }
    const world_point3d barrels[] = {{34 * WORLD_ONE, 30 * WORLD_ONE, 1800},
        {34 * WORLD_ONE + 400, 30 * WORLD_ONE + 100, 2400}, {36 * WORLD_ONE, 31 * WORLD_ONE, 3000},
        {40 * WORLD_ONE, 14 * WORLD_ONE, 2000}};
    for (const world_point3d &at : barrels) {
        marker_data marker = content_marker(_marker_projectile, barrel_entry, at);
        // Barrels start with a small downward speed on top of their gravity. The marker is
        // therefore held in a local and changed before it is added, unlike those of the items.
        marker.location.velocity.k = -2;
        map->markers.push_back(marker);
    }
    // The map only names the wind; its definition is the last tag that demo_projectile_tags adds.
    map->header.wind_tag = DEMO_WIND_TAG;
}

void add_demo_media_splashes(media_definition *media)
{
    // Both ends are included, so each kind from the small splash to the steam splash gets the same
    // group. This relies on the kinds being consecutive numbers; a kind added between the two ends
    // is covered without a change here.
    for (int16_t kind = _media_projectile_group_small_splash; kind <= _media_projectile_group_steam_splash; ++kind) {
        media->projectile_group_tags[kind] = DEMO_SPLASH_GROUP_TAG;
    }
}

// Gathers the content behind the definitions above. The pieces refer to one another by tag and not
// by position in the list, so the barrel can come before the burst group it names.
std::vector<content_tag> demo_projectile_tags()
{
    std::vector<content_tag> tags;
    tags.push_back(
        make_collection_tag(DEMO_PROJECTILE_COLLECTION_TAG, "demo projectiles", demo_projectile_collection()));
    // The bursts' sounds come with the bursts.
    for (content_tag &content : demo_burst_sound_tags()) tags.push_back(std::move(content));
    tags.push_back(make_object_definition_tag(DEMO_BARREL_OBJECT_TAG, "demo barrel", barrel_object()));
    tags.push_back(make_object_definition_tag(DEMO_FLOATING_OBJECT_TAG, "demo puff", floating_object()));
    tags.push_back(make_object_definition_tag(DEMO_CHUNK_OBJECT_TAG, "demo chunk", chunk_object()));

    tags.push_back(make_projectile_tag(DEMO_BARREL_PROJECTILE_TAG, "demo barrel", demo_barrel_definition()));
    // Gravity is the only difference between the two missile objects: -1 for the arrow's flat
    // flight and -2 for the bomb's steeper fall. Changing either alters the arc that the attacks'
    // aim has to solve.
    tags.push_back(make_object_definition_tag(DEMO_ARROW_OBJECT_TAG, "demo arrow", missile_object(-1)));
    tags.push_back(make_object_definition_tag(DEMO_BOMB_OBJECT_TAG, "demo bomb", missile_object(-2)));
    tags.push_back(make_projectile_tag(DEMO_STRIKE_PROJECTILE_TAG, "demo strike", demo_strike_definition()));
    tags.push_back(make_projectile_tag(DEMO_ARROW_PROJECTILE_TAG, "demo arrow", demo_arrow_definition()));
    tags.push_back(make_projectile_tag(DEMO_BOMB_PROJECTILE_TAG, "demo bomb", demo_bomb_definition()));
    tags.push_back(
        make_projectile_tag(DEMO_BLOOD_PROJECTILE_TAG, "demo blood", puff_definition(_demo_blood_sequence, 256)));

    projectile_definition chunk = base_definition(DEMO_CHUNK_OBJECT_TAG, _demo_chunk_sequence);
    // A chunk ends when it comes to rest, leaving a smudge there as it does at each bounce that
    // stains.
    chunk.flags = _projectile_detonates_at_rest_flag | _projectile_can_be_mirrored_flag
        | _projectile_can_animate_backwards_flag;
    chunk.projectile_class = _projectile_class_nonlethal_object;
    chunk.sequence_indexes[_projectile_sequence_detonation_stain] = _demo_smudge_sequence;
    chunk.sequence_indexes[_projectile_sequence_bounce_stain] = _demo_smudge_sequence;
    chunk.contrail_projectile_tag = DEMO_CONTRAIL_PROJECTILE_TAG;
    chunk.local_projectile_group_tag = DEMO_CHUNK_SMOKE_GROUP_TAG;
    chunk.ticks_between_contrails = 1;
    chunk.maximum_contrail_count = 12;
    // The contrail frequency has 40000 to fall, from 50000 to 10000, which is ten steps of 4000.
    // That fits within the limit of 12 contrails set above.
    chunk.initial_contrail_frequency = 50000;
    chunk.final_contrail_frequency = 10000;
    chunk.contrail_frequency_delta = 4000;
    chunk.detonation_frequency = 0;
    chunk.random_initial_velocity = 6;
    chunk.inertia_lower_bound = 192;
    chunk.inertia_delta = 128;
    // The lifespan is 150 plus up to 60, so chunks of one burst need not all end together.
    chunk.lifespan_lower_bound = 150;
    chunk.lifespan_delta = 60;
    chunk.splash_or_rebound_effect_type = _small_splash_or_rebound;
    tags.push_back(make_projectile_tag(DEMO_CHUNK_PROJECTILE_TAG, "demo chunk", chunk));

    // Items borrow the chunk's object but go dormant at rest where a chunk detonates, which is
    // what leaves them lying on the ground.
    projectile_definition item = base_definition(DEMO_CHUNK_OBJECT_TAG, _demo_item_sequence);
    item.flags = _projectile_becomes_dormant_at_rest_flag;
    item.projectile_class = _projectile_class_item;
    item.volume = _volume_small;
    item.detonation_frequency = 0;
    tags.push_back(make_projectile_tag(DEMO_ITEM_PROJECTILE_TAG, "demo item", item));
    // Each artifact lies as an item of its own that carries it.
    const struct {
        tag projectile, artifact;
        const char *name;
    } artifact_items[] = {
        {DEMO_ROD_PROJECTILE_TAG, DEMO_ROD_ARTIFACT_TAG, "demo rod"},
        {DEMO_POUCH_PROJECTILE_TAG, DEMO_POUCH_ARTIFACT_TAG, "demo pouch"},
        {DEMO_HOURGLASS_PROJECTILE_TAG, DEMO_HOURGLASS_ARTIFACT_TAG, "demo hourglass"},
        {DEMO_MASK_PROJECTILE_TAG, DEMO_MASK_ARTIFACT_TAG, "demo mask"},
        {DEMO_STANDARD_PROJECTILE_TAG, DEMO_STANDARD_ARTIFACT_TAG, "demo standard"},
    };
    for (const auto &artifact : artifact_items) {
        // Each carrier is a copy of the finished item, so the item's fields must be set before
        // this loop. Only the artifact differs, and all five therefore look like the plain item on
        // the ground.
        projectile_definition carrier = item;
        carrier.artifact_tag = artifact.artifact;
        tags.push_back(make_projectile_tag(artifact.projectile, artifact.name, carrier));
    }

    tags.push_back(
        make_projectile_tag(DEMO_CONTRAIL_PROJECTILE_TAG, "demo contrail", puff_definition(_demo_puff_sequence, 192)));
    tags.push_back(
        make_projectile_tag(DEMO_SPLASH_PROJECTILE_TAG, "demo splash", puff_definition(_demo_splash_sequence, 256)));
    // The dust and the smoke trail reuse the puff sequence under the internal tags, so the demo
    // needs no artwork of its own for them.
    tags.push_back(make_projectile_tag(INTERNAL_MASONARY_DUST_PROJECTILE_TAG, "masonry dust",
        puff_definition(_demo_puff_sequence, 384)));
    tags.push_back(make_projectile_tag(INTERNAL_SMOKE_TRAIL_PROJECTILE_TAG, "smoke trail",
        puff_definition(_demo_puff_sequence, 512)));

    projectile_group_definition burst = make_projectile_group({
        make_projectile_group_part(DEMO_CHUNK_PROJECTILE_TAG, 6, 4),
        make_projectile_group_part(DEMO_CONTRAIL_PROJECTILE_TAG, 1, 0, _projectile_group_part_is_central_flag),
    });
    // make_projectile_group takes just the parts, so the smoke, the shock on the ground and the
    // sound are set on the group afterwards.
    burst.local_projectile_group_tag = DEMO_BURST_SMOKE_GROUP_TAG;
    burst.mesh_effect_tag = DEMO_SHOCKWAVE_TAG;
    burst.sound_tag = DEMO_BARREL_BURST_SOUND_TAG;
    tags.push_back(make_projectile_group_tag(DEMO_BARREL_BURST_GROUP_TAG, "demo barrel burst", burst));
    projectile_group_definition splash = make_projectile_group({
        make_projectile_group_part(DEMO_SPLASH_PROJECTILE_TAG, 2, 2),
    });
    tags.push_back(make_projectile_group_tag(DEMO_SPLASH_GROUP_TAG, "demo splash", splash));

    // A bomb bursts in a smaller copy of the barrel's: a few chunks, a puff and the shock on the ground.
    projectile_group_definition bomb_burst = make_projectile_group({
        make_projectile_group_part(DEMO_CHUNK_PROJECTILE_TAG, 2, 2),
        make_projectile_group_part(DEMO_CONTRAIL_PROJECTILE_TAG, 1, 1, _projectile_group_part_is_central_flag),
    });
    bomb_burst.local_projectile_group_tag = DEMO_BURST_SMOKE_GROUP_TAG;
    bomb_burst.mesh_effect_tag = DEMO_SHOCKWAVE_TAG;
    // The smoke and the mesh effect are the barrel's, but the sound is the shockwave's own, so the
    // two bursts can be told apart by ear.
    bomb_burst.sound_tag = DEMO_SHOCKWAVE_SOUND_TAG;
    tags.push_back(make_projectile_group_tag(DEMO_BOMB_BURST_GROUP_TAG, "demo bomb burst", bomb_burst));
    // Where a unit is hit it bleeds; a blocked blow raises dust; the dying fall in blood, the blown apart in chunks.
    const struct {
        tag group;
        const char *name;
        // A list, since the groups differ in length: the wound and the parry have one part, the
        // two deaths have two. The plain death names blood twice, once for a central part and once
        // for a part that is not.
        std::vector<projectile_group_part_definition> parts;
    } unit_groups[] = {
        {DEMO_WOUND_GROUP_TAG, "demo wound",
            {make_projectile_group_part(DEMO_BLOOD_PROJECTILE_TAG, 1, 1, _projectile_group_part_is_central_flag)}},
        {DEMO_PARRY_GROUP_TAG, "demo parry",
            {make_projectile_group_part(DEMO_CONTRAIL_PROJECTILE_TAG, 1, 0, _projectile_group_part_is_central_flag)}},
        {DEMO_DEATH_GROUP_TAG, "demo death",
            {make_projectile_group_part(DEMO_BLOOD_PROJECTILE_TAG, 1, 0, _projectile_group_part_is_central_flag),
                make_projectile_group_part(DEMO_BLOOD_PROJECTILE_TAG, 2, 2)}},
        {DEMO_HARD_DEATH_GROUP_TAG, "demo hard death",
            {make_projectile_group_part(DEMO_BLOOD_PROJECTILE_TAG, 2, 1, _projectile_group_part_is_central_flag),
                make_projectile_group_part(DEMO_CHUNK_PROJECTILE_TAG, 3, 2)}},
    };
    for (const auto &group : unit_groups)
        tags.push_back(make_projectile_group_tag(group.group, group.name, make_projectile_group(group.parts)));

    // The smoke of a burst: a presentation-only group of puffs thrown out and slowed by their drag.
    explosive_gas_physics_definition gas = {};
    // With 16 bits of fraction the puffs start at a speed of 2 plus up to 3, so between 2 and 5.
    gas.starting_velocity_min = 2 << 16;
    gas.starting_velocity_delta = 3 << 16;
    // The negative sign pulls the puffs back towards the centre by 8192, an eighth of 1 << 16. The
    // line below lifts them by the same amount, so the smoke slows its spread while it rises.
    gas.radial_acceleration = -(1 << 13);
    gas.linear_acceleration = {0, 0, 1 << 13};
    gas.drag = 230;
    // The kind passed here has to match the type of the structure beside it.
    tags.push_back(
        make_local_physics_tag(DEMO_BURST_SMOKE_PHYSICS_TAG, "demo smoke", make_local_physics(_explosive_gas, gas)));
    local_projectile_group_definition smoke = *get_default_local_projectile_group_definition();
    // These flags see to it that the smoke clears itself away: the group runs for a limited time,
    // each puff goes when its animation is done, and the group goes once its puffs are gone.
    smoke.flags = _group_projectiles_deleted_after_animation_completes_flag | _group_has_finite_duration_flag
        | _group_delete_after_particles_are_gone_flag | _group_projectiles_affected_by_wind_flag;
    // A local group names its collection through a reference tag, where the projectiles name the
    // collection directly. The reference is added below and leads to the same collection, so the
    // puff sequence keeps its index.
    smoke.collection_reference_tag = DEMO_PROJECTILE_COLLECTION_REFERENCE_TAG;
    smoke.physics_tag = DEMO_BURST_SMOKE_PHYSICS_TAG;
    smoke.sequence_indexes[_group_sequence_in_flight] = _demo_puff_sequence;
    // Each range here is a lower bound and a spread: 8 to 12 puffs, a radius of 64 to 128 and a
    // duration of 45 to 60.
    smoke.target_number_lower_bound = 8;
    smoke.target_number_delta = 4;
    smoke.radius_lower_bound = 64;
    smoke.radius_delta = 64;
    smoke.duration_lower_bound = 45;
    smoke.duration_delta = 15;
    tags.push_back(make_local_projectile_group_tag(DEMO_BURST_SMOKE_GROUP_TAG, "demo smoke", smoke));
    tags.push_back(make_collection_reference_tag(DEMO_PROJECTILE_COLLECTION_REFERENCE_TAG, "demo projectiles",
        DEMO_PROJECTILE_COLLECTION_TAG));

    tags.push_back(make_wind_tag(DEMO_WIND_TAG, "demo wind", *get_default_wind_definition()));
    return tags;
}

} // namespace vesk
