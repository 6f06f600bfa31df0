// map_loader.cpp: the map loader's subsystems, started in the shell's order.

#include "content/map_loader.h"

#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "graphics/shapes.h"
#include "sound/sound_definitions.h"
#include "world/connectors.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/world.h"

namespace vesk {

void start_map_loader()
{
    initialize_world();
    initialize_shapes();
    initialize_string_definitions();
    initialize_definitions(&media_definitions);
    initialize_markers();
    initialize_mesh();
    // A map names its connector definition in its header, so the kind is there before the mesh loads.
    initialize_connectors();
    // The media's splashes are projectile groups, which need the projectiles' kinds and the objects'.
    initialize_objects();
    initialize_projectiles();
    initialize_local_projectiles();
    // Projectile groups name shockwaves and projectiles name bolts: their kinds must resolve.
    initialize_mesh_effects();
    initialize_lightning();
    // Projectile groups name their sounds, the weather its ambient sound.
    if (!sound_definitions.definitions) initialize_definitions(&sound_definitions);
    if (!ambient_sound_definitions.definitions) initialize_definitions(&ambient_sound_definitions);
}

void load_map_definitions(tag media_tag)
{
    initialize_string_definitions_for_new_map();
    // The sound manager may have started the kind for the map already.
    if (sound_definitions.count == NONE) initialize_definitions_for_new_map(&sound_definitions);
    if (ambient_sound_definitions.count == NONE) initialize_definitions_for_new_map(&ambient_sound_definitions);
    initialize_shapes_for_new_map(false);
    // The media's splashes are projectile groups: the objects and projectiles start before it, as in the shell.
    initialize_objects_for_new_map();
    initialize_local_projectiles_for_new_map();
    initialize_mesh_effects_for_new_map();
    initialize_lightning_for_new_map();
    initialize_projectiles_for_new_map();
    initialize_definitions_for_new_map(&media_definitions);
    // A map may name its fences' connector definition in its header.
    if (connector_data_globals.count != NONE) dispose_connectors_from_old_map();
    initialize_connectors_for_new_map();
    if (media_tag != tag(NONE)) try_definition_tag_to_index(&media_definitions, media_tag, true, false);
}

void dispose_map_definitions()
{
    dispose_connectors_from_old_map();
    dispose_definitions_from_old_map(&media_definitions);
    dispose_projectiles_from_old_map();
    dispose_lightning_from_old_map();
    dispose_mesh_effects_from_old_map();
    dispose_local_projectiles_from_old_map();
    dispose_objects_from_old_map();
    dispose_shapes_from_old_map();
    dispose_string_definitions_from_old_map();
    if (ambient_sound_definitions.count != NONE) dispose_definitions_from_old_map(&ambient_sound_definitions);
    if (sound_definitions.count != NONE) dispose_sound_definitions_from_old_map();
}

} // namespace vesk
