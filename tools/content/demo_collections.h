// demo_collections.h: the demo game's sprite collections, drawn by code: scenery, a unit and stains.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"

namespace vesk {

inline constexpr tag DEMO_SCENERY_COLLECTION_TAG = make_tag("85cs");
inline constexpr tag DEMO_UNIT_COLLECTION_TAG = make_tag("85cu");
inline constexpr tag DEMO_STAIN_COLLECTION_TAG = make_tag("85cb");
inline constexpr tag DEMO_MODEL_TEXTURE_COLLECTION_TAG = make_tag("85cm");

// The sprite palette: index 0 is transparent everywhere; 1..15 greys, then ramps of green, brown, red and the
// cloak's blue.
enum : byte {
    GREY = 1,
    GREEN = 16,
    BROWN = 32,
    RED = 48,
    CLOAK = 64,
    RAMP = 16,
};
std::vector<rgb_color> sprite_palette();
// A filled ellipse of a colour ramp, lit from the upper left.
void draw_ellipse(content_bitmap *bitmap, double cx, double cy, double rx, double ry, byte ramp);
content_bitmap blank(int16_t width, int16_t height);
// Sprites go in as run-length rows, which the sprite rasteriser draws; shadow maps, stains and textures as fixed rows.
int16_t add_bitmap(content_collection *collection, const char *name, content_bitmap bitmap, bool run_length = false);
int16_t add_instance(content_collection *collection, int16_t bitmap_index, stored_point2d registration,
    stored_point2d key_point);
// A shadow map (or with _shadow_is_light_map_flag a light map) registered at its middle; its index.
int16_t add_shadow_map(content_collection *collection, const char *name, content_bitmap bitmap, uint32_t flags);
// A unit-like sequence: eight views, the last three mirrored, at 1.25 world units a pixel.
content_sequence eight_view_sequence(const char *name, int16_t ticks_per_frame, fixed radius, fixed height);
// The eight view instances of a unit-like sequence from five drawn ones: views 5 to 7 mirror views 3 to 1.
std::vector<int16_t> eight_views(content_collection *collection, const int16_t drawn[5], stored_point2d registration);
// One-view sequence of one frame, with a shadow map under it.
void add_still(content_collection *collection, const char *name, content_bitmap bitmap, stored_point2d registration,
    fixed radius, fixed height);

// Trees and rocks: one-view sequences with a shadow map each; a torch of eight views lighting the ground, its
// pulsing glow, and a handcart of eight views casting a shadow.
content_collection demo_scenery_collection();
enum : int16_t {
    DEMO_ROCK_SEQUENCE = 3,
    DEMO_TORCH_SEQUENCE,
    DEMO_TORCH_GLOW_SEQUENCE,
    DEMO_CART_SEQUENCE,
};
// The demo's units, a cloak whose hue change follows the primary colour: an eight-view mirrored walk and a one-view
// death, then the poses of the three kinds (soldier, archer, bomb thrower), eight views each: an idle per kind
// holding its weapon, the shared secondary idle and its transitions, running, turning, blocking, taking damage,
// celebrating, taunting and picking up, and each kind's holding and attack (the attack's key frame strikes); then the
// status bar's one-view stills: a head shot and an ammunition icon.
content_collection demo_unit_collection();
enum : int16_t {
    DEMO_UNIT_WALKING_SEQUENCE,
    DEMO_UNIT_DYING_SEQUENCE,
    DEMO_SOLDIER_IDLE_SEQUENCE,
    DEMO_ARCHER_IDLE_SEQUENCE,
    DEMO_BOMBER_IDLE_SEQUENCE,
    DEMO_UNIT_SECONDARY_IDLE_SEQUENCE,
    DEMO_UNIT_TO_SECONDARY_IDLE_SEQUENCE,
    DEMO_UNIT_TO_PRIMARY_IDLE_SEQUENCE,
    DEMO_UNIT_RUNNING_SEQUENCE,
    DEMO_UNIT_TURNING_SEQUENCE,
    DEMO_UNIT_BLOCKING_SEQUENCE,
    DEMO_UNIT_TAKING_DAMAGE_SEQUENCE,
    DEMO_UNIT_CELEBRATING_SEQUENCE,
    DEMO_UNIT_TAUNTING_SEQUENCE,
    DEMO_UNIT_PICKING_UP_SEQUENCE,
    DEMO_SOLDIER_HOLDING_SEQUENCE,
    DEMO_SOLDIER_THRUST_SEQUENCE,
    DEMO_ARCHER_HOLDING_SEQUENCE,
    DEMO_ARCHER_DRAW_SEQUENCE,
    DEMO_BOMBER_HOLDING_SEQUENCE,
    DEMO_BOMBER_THROW_SEQUENCE,
    DEMO_UNIT_HEAD_SHOT_SEQUENCE,
    DEMO_UNIT_AMMUNITION_ICON_SEQUENCE,
    NUMBER_OF_DEMO_UNIT_SEQUENCES
};
// Blood stains: one-view sequences of splashes on a transparent ground, each with a shadow map of its size.
content_collection demo_stain_collection();

// The textures of the demo's models: power-of-two stone and timber faces, one one-view sequence each, and a
// transparent effect bitmap drawn as a texture, fading out. The map's own tags carry it, as its models need it.
content_collection demo_model_texture_collection();
enum : int16_t {
    DEMO_STONE_SEQUENCE,
    DEMO_TIMBER_SEQUENCE,
    DEMO_GLOW_SEQUENCE,
};

std::vector<content_tag> demo_collection_tags();

} // namespace vesk
