// effects_fuzz.cpp: a mesh effect ('meef') or lightning ('ligh') tag from anywhere, loaded as a map start loads it:
// read, version-checked, byte-swapped and post-processed against the demo's effects collection, then a bolt of it
// grown and drawn a few times without a map.


#include "content/demo_content.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "world/lightning.h"
#include "world/mesh_effects.h"

using namespace vesk;

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system(demo_map_tags())) return false;
    preinitialize_definitions();
    initialize_world();
    initialize_shapes();
    initialize_mesh_effects();
    initialize_lightning();
    return true;
}

// The first byte picks the kind (even: mesh effect, odd: lightning) and the next two are the stored version; the
// rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo's tags and the effect kinds");
    if (!ready || size < 3) return 0;
    bool lightning = data[0] & 1;
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = fuzz::new_tag_holding(lightning ? LIGHTNING_GROUP_TAG : MESH_EFFECT_GROUP_TAG,
        "fuzz definition", version, data + 3, size - 3);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    current_gameplay_version = GAMEPLAY_VERSION_180;
    initialize_shapes_for_new_map(false);
    initialize_mesh_effects_for_new_map();
    initialize_lightning_for_new_map();
    if (lightning) {
        int16_t type = try_definition_tag_to_index(&lightning_definitions, subgroup, false, true);
        // Without a map there is nothing to hurt or scar: the bolt only grows, changes state and fades.
        if (auto *definition = const_cast<lightning_definition *>(get_lightning_definition(type))) {
            definition->flags &= ~uint32_t(_lightning_moves_objects_flag | _lightning_scars_ground_flag);
            new_lightning_data request = {type, NONE, NONE, {100, 200, 300}, {2100, -900, 700}};
            int16_t bolt = new_lightning(&request);
            for (int tick = 0; tick < 8 && get_lightning(bolt); ++tick) update_lightning();
        }
    } else {
        int16_t type = try_definition_tag_to_index(&mesh_effect_definitions, subgroup, false, true);
        if (const auto *definition = static_cast<const mesh_effect_definition *>(
                try_and_get_definition(&mesh_effect_definitions, type))) {
            get_sequence(definition->collection_index, definition->sequence_index);
        }
    }
    dispose_lightning_from_old_map();
    dispose_mesh_effects_from_old_map();
    dispose_shapes_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
