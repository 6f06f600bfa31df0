// sound_definitions.cpp: sound definitions ('soun').

#include "sound/sound_definitions.h"

#include "foundation/tag_groups.h"

namespace vesk {

// Least version: collections only resolve sound tags to indexes, which needs the kind's table and nothing of its
// record, so the record stays as stored until the sound module reads it.
definition_globals sound_definitions = {"sound", SOUND_GROUP_TAG, 1, MAXIMUM_SOUND_DEFINITIONS_PER_MAP,
    SOUND_DEFINITION_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};

// Least version: the ambient sound kind is not loaded yet, so no ambient definition resolves.
bool get_ambient_sound_parameters(tag /*subgroup*/, ambient_sound_parameters * /*parameters*/)
{
    return false;
}

} // namespace vesk
