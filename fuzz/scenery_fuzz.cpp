// scenery_fuzz.cpp: a scenery ('scen'), model animation ('anim') or connector ('conn') tag from anywhere, loaded as
// a map start loads it: read, version-checked, byte-swapped and post-processed, then read through the kind's calls.


#include "content/map_loader.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "world/connectors.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/scenery.h"

using namespace vesk;

// The demo's tags and the map loader's kinds, so that a fuzzed definition finds the demo's collections, references,
// objects, projectiles and models and its post-processing runs to its end.
static bool set_up()
{
    if (!fuzz::start_demo_map_loader(false)) return false;
    initialize_models();
    initialize_scenery();
    initialize_model_animations();
    return true;
}

// The first byte picks the kind (modulo 3: scenery, model animation, connector) and the next two are the stored
// version; the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo's tags and the scenery kinds");
    if (!ready || size < 3) return 0;
    static const tag groups[3] = {SCENERY_DEFINITION_GROUP_TAG, MODEL_ANIMATION_GROUP_TAG, CONNECTOR_GROUP_TAG};
    int kind = data[0] % 3;
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = fuzz::new_tag_holding(groups[kind], "fuzz definition", version, data + 3, size - 3);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    current_gameplay_version = GAMEPLAY_VERSION_180;
    load_map_definitions(tag(NONE));
    initialize_models_for_new_map();
    initialize_scenery_for_new_map();
    initialize_model_animations_for_new_map();
    switch (kind) {
    case 0: try_definition_tag_to_index(&scenery_definitions, subgroup, false, true); break;
    case 1: {
        int16_t index = get_model_animation_definition_index(subgroup);
        if (index == NONE) break; // refused: nothing to look up
        const model_animation_definition *definition = get_model_animation_definition(index);
        const byte *maps = get_model_animation_shadow_maps(index);
        // Every frame's last row, as the shadow overlays read them.
        volatile byte sink = 0;
        for (int16_t frame = 0; definition && maps && frame < definition->number_of_frames; ++frame) {
            int32_t frame_size = int32_t(definition->shadow_map_height) * definition->shadow_bytes_per_row;
            if (frame_size > 0) sink = byte(sink + maps[frame * frame_size + frame_size - 1]);
        }
        break;
    }
    default: try_definition_tag_to_index(&connector_definitions, subgroup, false, true); break;
    }
    dispose_model_animations_from_old_map();
    dispose_scenery_from_old_map();
    dispose_models_from_old_map();
    dispose_map_definitions();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
