// scenery_writer.h: scenery ('scen'), model animation ('anim') and connector ('conn') tags, laid out and
// byte-swapped as the engine reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"
#include "world/connectors.h"
#include "world/model_animations.h"
#include "world/scenery.h"

namespace vesk {

struct content_animation_frame {
    file_tag model_tag;
    int16_t permutation_index = 0;
};

struct content_model_animation {
    uint32_t flags = 0;
    int16_t ticks_per_frame = 0;
    std::vector<content_animation_frame> frames;
    int16_t shadow_map_width = 0, shadow_map_height = 0, shadow_bytes_per_row = 0;
    int16_t origin_offset_x = 0, origin_offset_y = 0;
    file_tag forward_sound_tag = tag(NONE), backward_sound_tag = tag(NONE);
    std::vector<byte> shadow_maps; // frame after frame, height rows of bytes_per_row; empty for none
};

// The stored record of an animation, in host order: the frames' count, the shadow maps laid after the record.
model_animation_definition content_model_animation_record(const content_model_animation &animation);

// The default record with its collection reference, object, undamaged sequence and flags.
scenery_definition content_scenery_definition(tag reference, tag object, int16_t sequence, uint32_t flags);
content_tag make_scenery_definition_tag(tag subgroup_tag, const char *name, const scenery_definition &definition);

// Team-game flag scenery of a scoring type, numbered 0..8 or NONE: a banner stands as a scenery object; a token
// lies as a dormant projectile of the projectile tag, which units kick about.
scenery_definition content_banner_flag_definition(tag reference, tag object, int16_t sequence, int16_t scoring_type,
    int16_t number = NONE);
scenery_definition content_token_flag_definition(tag reference, tag object, int16_t sequence, int16_t scoring_type,
    tag projectile_tag, int16_t number = NONE);
// Places a flag of the scenery for a team (NONE: neutral) with its marker flags (_marker_is_stone_flag: it cannot be
// captured); the scenery palette entry for that tag and team is shared by every flag placed with it.
void add_flag_to_map(content_map *map, tag scenery_tag, int16_t team_index, world_point2d position,
    uint32_t marker_flags = 0);
// The record, then the shadow maps (big-endian).
std::vector<byte> build_model_animation_tag_data(const model_animation_definition &record,
    const std::vector<byte> &shadow_maps);
content_tag make_model_animation_tag(tag subgroup_tag, const char *name, const content_model_animation &animation);
content_tag make_connector_definition_tag(tag subgroup_tag, const char *name, const connector_definition &definition);

// A chain of scenery marker identifiers as the map stores it.
saved_connector_data content_saved_connector(const std::vector<int16_t> &identifiers);

} // namespace vesk
