// detail_maps_fuzz.cpp: a detail map ('dmap') or detail texture ('dtex') tag from anywhere, loaded as the mesh header
// loads them: the record swapped, its offsets, runs and byte count checked, the entries compacted, the textures
// resolved and decoded, the layers built.

#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "render/texture_cache.h"
#include "world/detail_maps.h"

using namespace vesk;

namespace {

uintptr_t fake_texture(void *, bitmap_data *, cached_texture_data *)
{
    return 1;
}
void forget_texture(void *, uintptr_t)
{
}

// The demo's tags, so that a fuzzed map finds the demo's detail textures.
bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system(demo_map_tags())) return false;
    preinitialize_definitions();
    initialize_definitions(&detail_texture_definitions);
    initialize_definitions(&detail_map_definitions);
    return true;
}

} // namespace

// The first byte picks the kind (even: detail map, odd: detail texture); the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the detail kinds");
    if (!ready || size < 1) return 0;
    bool texture = data[0] & 1;
    tag group = texture ? DETAIL_TEXTURE_GROUP_TAG : DETAIL_MAP_GROUP_TAG;
    int32_t tag_index = fuzz::new_tag_holding(group, "fuzz detail",
        int16_t(texture ? DETAIL_TEXTURE_VERSION_NUMBER : DETAIL_MAP_VERSION_NUMBER), data + 1, size - 1);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    initialize_texture_cache_for_new_map(nullptr, fake_texture, fake_texture, forget_texture, true, true, false,
        1 << 24);
    initialize_definitions_for_new_map(&detail_texture_definitions);
    initialize_definitions_for_new_map(&detail_map_definitions);
    try_definition_tag_to_index(texture ? &detail_texture_definitions : &detail_map_definitions, subgroup, false,
        false);
    if (const mesh_cell_detail_info *layers = get_detail_map_layer_info()) {
        volatile uint32_t first = layers[0].triangle_info[0];
        (void)first;
    }
    toggle_detail_maps();
    dispose_detail_textures_from_old_map();
    dispose_detail_maps_from_old_map();
    dispose_texture_cache_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
