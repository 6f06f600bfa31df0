// object_definitions_fuzz.cpp: an object definition tag ('obje') from anywhere, loaded as a map start loads it
// (read, version-checked, byte-swapped), then used as the world uses it: objects of it made on the demo map, thrown,
// moved tick after tick and damaged by every kind of damage.

#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"
#include "units/damage.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"

using namespace vesk;

namespace {

// The map stays loaded; each input's objects are made on it and deleted again.
bool set_up()
{
    return fuzz::start_demo_map_loader(true);
}

// Objects of the type at a few places and heights, thrown and moved, then damaged by each damage type.
void use_definition(int16_t type)
{
    const world_point3d places[] = {{30 * WORLD_ONE, 30 * WORLD_ONE, 1024}, {4 * WORLD_ONE, 60 * WORLD_ONE, 0},
        {mesh_globals.mesh_width * WORLD_ONE - 1, 2 * WORLD_ONE, 4096}};
    int16_t objects[std::size(places)];
    for (size_t i = 0; i < std::size(places); ++i) {
        new_object_data data = {};
        data.flags = i == 1 ? _new_object_on_ground_flag : 0;
        data.type = type;
        data.owner = _object_is_garbage; // no owner record behind it
        data.owner_index = NONE;
        data.scale = get_object_definition(type)->scale_lower_bound;
        data.location.position = places[i];
        data.location.velocity = {int16_t(40 - 40 * int(i)), 25, int16_t(60 * int(i))};
        objects[i] = new_object(&data);
        if (objects[i] != NONE) get_object_data(objects[i])->location.velocity = data.location.velocity;
    }
    for (int tick = 0; tick < 48; ++tick) {
        for (int16_t object : objects) {
            // A resting object is not moved, as the world's callers leave it until they throw it again.
            object_data *moving = try_and_get_object_data(object);
            if (moving && !(moving->flags & _object_on_ground_flag)) move_object(object);
        }
    }
    for (int16_t type_of_damage = 0; type_of_damage <= _damage_charm; ++type_of_damage) {
        damage_definition damage = {type_of_damage, uint16_t(type_of_damage & 1 ? _damage_is_long_range_flag : 0),
            SHORT_FIXED_ONE, SHORT_FIXED_ONE / 2, 0, 0, 0, 0};
        for (int16_t object : objects) {
            uint32_t flags = 0;
            int32_t dealt = 0;
            if (try_and_get_object_data(object)) damage_object(object, &damage, SHORT_FIXED_ONE, 0, &flags, &dealt);
        }
    }
    for (int16_t object : objects) {
        if (try_and_get_object_data(object)) delete_object(object);
    }
}

} // namespace

// The first two bytes are the stored version; the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo map through the map loader");
    if (!ready || size < 2) return 0;
    int16_t version = int16_t((data[0] << 8) | data[1]);
    int32_t tag_index = fuzz::new_tag_holding(OBJECT_DEFINITION_GROUP_TAG, "fuzz object", version, data + 2, size - 2);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    // Loaded afresh for each input: the kind keeps one copy per subgroup for the map.
    int16_t type = try_definition_tag_to_index(&object_definitions, subgroup, false, true);
    if (type != NONE) use_definition(type);
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
