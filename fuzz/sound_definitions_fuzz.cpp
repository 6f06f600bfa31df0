// sound_definitions_fuzz.cpp: a sound ('soun'), sound list ('soli') or ambient sound ('amso') tag from anywhere,
// loaded through its kind and, for a sound, decoded as its first play decodes it.

#include <cstdlib>

#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/sound_definitions.h"
#include "sound/sound_lists.h"

using namespace vesk;

namespace {

// Stops at the first step that fails, and the caller then skips the input. The decompression
// buffer comes last, once all three kinds are initialized.
bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    preinitialize_definitions();
    return initialize_definitions(&sound_definitions) && initialize_definitions(&sound_list_definitions)
        && initialize_definitions(&ambient_sound_definitions) && allocate_sound_decompression_buffer();
}

} // namespace

// The first byte picks the kind (0: sound, 1: sound list, 2: ambient sound, by its value modulo 3); the rest is the
// tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the sound kinds");
    if (!ready || size < 1) return 0;
    definition_globals *kinds[] = {&sound_definitions, &sound_list_definitions, &ambient_sound_definitions};
    definition_globals *kind = kinds[data[0] % 3];
    // The tag is stored under the group of the chosen kind, so a first byte of 4 gives 4 % 3 = 1
    // and the data is read as a sound list.
    const int32_t tag_index = fuzz::new_tag_holding(kind->group, "fuzz sound", 1, data + 1, size - 1);
    if (tag_index == NONE) return 0;
    const tag subgroup = tag_file_get_header_subgroup(tag_index);

    // All three kinds are prepared whichever one the input picks, and all three are disposed of at
    // the end.
    initialize_definitions_for_new_map(&sound_definitions);
    initialize_definitions_for_new_map(&sound_list_definitions);
    initialize_definitions_for_new_map(&ambient_sound_definitions);
    const int16_t index = try_definition_tag_to_index(kind, subgroup, false, false);
    if (kind == &sound_definitions && index != NONE) {
        const auto *definition = static_cast<const sound_definition *>(
            try_and_get_definition(&sound_definitions, index));
        const int32_t decoded = sound_definition_decoded_size(definition);
        // The size is worked out from the input's own definition, so zero and negative results are
        // skipped and the allocation is capped at 64 << 20, or 67108864 bytes.
        if (decoded > 0 && decoded <= (64 << 20)) {
            // The zeroed block is handed to the definition and not freed here. Reading the pointer
            // back on the next line keeps a failed calloc from reaching the decoder.
            set_sampled_sound_headers(index, static_cast<sampled_sound_header *>(std::calloc(1, size_t(decoded))));
            if (get_sampled_sound_headers(index)) load_sound_definition_data(index);
        }
    } else if (kind == &sound_list_definitions && index != NONE) {
        // Asks for every slot up to the maximum, whatever number of sounds the list claims to
        // hold.
        for (int16_t i = 0; i < MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION; i++) get_sound_list_sound_index(index, i);
    } else if (kind == &ambient_sound_definitions) {
        // Looked up by tag and not by index, so this runs even when the definition was refused.
        ambient_sound_parameters parameters;
        get_ambient_sound_parameters(subgroup, &parameters);
    }
    dispose_definitions_from_old_map(&ambient_sound_definitions);
    dispose_definitions_from_old_map(&sound_list_definitions);
    dispose_sound_definitions_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
