// effect_writer.h: mesh effect ('meef') and lightning ('ligh') tags, and a collection of effect sprites drawn by code
// (smoke, flames, ripples, a shockwave ring and bolt segments) that tests and the demo folder share.
#pragma once

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "world/lightning.h"
#include "world/mesh_effects.h"

namespace vesk {

// The tag data, big-endian.
content_tag make_mesh_effect_tag(tag subgroup_tag, const char *name, const mesh_effect_definition &definition);
content_tag make_lightning_tag(tag subgroup_tag, const char *name, const lightning_definition &definition);

// The sequences of the effects collection.
enum : int16_t {
    _effect_sequence_smoke,  // four frames, three ticks each, a shadow under the first
    _effect_sequence_flame,  // three frames, two ticks each, the key frame 1
    _effect_sequence_ring,   // a texture for the shockwave ring, four frames
    _effect_sequence_bolt,   // a texture for a bolt's main segments, with a shadow map
    _effect_sequence_fork,   // a texture for a bolt's forks
    _effect_sequence_scar,   // the stain a bolt burns into the ground
    _effect_sequence_ripple, // rings on a media surface, three frames
    _effect_sequence_streak, // a texture drawn along a sprite's motion
    NUMBER_OF_EFFECT_SEQUENCES
};
content_collection effects_collection();

} // namespace vesk
