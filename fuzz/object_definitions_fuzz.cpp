// object_definitions_fuzz.cpp: an object definition tag ('obje') from anywhere, loaded as a map start loads it
// (read, version-checked, byte-swapped), then read through the object table's own accessor and used to make an
// object on an empty map.

#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"
#include "world/objects.h"

using namespace vesk;

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    preinitialize_definitions();
    initialize_definitions(&object_definitions);
    return true;
}

// The first two bytes are the stored version; the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = set_up();
    if (!ready || size < 2) return 0;
    int16_t version = int16_t((data[0] << 8) | data[1]);
    int32_t tag_index = fuzz::new_tag_holding(OBJECT_DEFINITION_GROUP_TAG, "fuzz object", version, data + 2, size - 2);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    initialize_definitions_for_new_map(&object_definitions);
    int16_t index = try_definition_tag_to_index(&object_definitions, subgroup, false, true);
    const object_definition *definition = get_object_definition(index);
    volatile int32_t sum = definition->flags + definition->gravity + definition->maximum_vitality;
    for (short_fixed modifier : definition->effect_modifiers) sum = sum + modifier;
    dispose_definitions_from_old_map(&object_definitions);

    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
