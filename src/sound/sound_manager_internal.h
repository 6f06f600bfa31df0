// sound_manager_internal.h: what the sound manager shares with the sound modules that run its ambient channels; the
// rest of the program uses sound_manager.h.
#pragma once

#include <cstdint>

#include "sound/sound_manager.h"

namespace vesk {

// A back end runs / and its channels are open for the map / and sound is not muted.
bool sound_manager_running();
bool sound_manager_open_for_map();
bool sound_manager_playing_allowed();

// The sound definition of an index, or null (NONE, no definitions loaded, an index outside the kind).
sound_definition *get_sound_definition(int16_t sound_index);

int16_t get_sound_channel_sound_index(int16_t channel);
int32_t get_sound_channel_state(int16_t channel);
bool some_sound_channel_is_busy();
void release_sound_channel(int16_t channel);
void take_sound_channel(int16_t channel, int16_t sound_index);
// The channel's variables as last applied, before the master volume.
const sound_variables *get_sound_channel_variables(int16_t channel);
void apply_sound_channel_variables(int16_t channel, const sound_variables *variables, bool starting);
// The channel plays on at a fixed place, following nothing.
void fix_sound_channel_source(int16_t channel, const world_location3d *source);
void queue_sound_channel_buffer(int16_t channel, int16_t sound_index, int16_t permutation);

int32_t draw_local_share(int32_t delta);
int16_t choose_sound_permutation(int16_t sound_index, sound_definition *definition);
void show_sound_subtitle(const sound_definition *definition, int16_t permutation);
// Decodes the sound's samples the first time it plays; the decoded block, or null.
const sampled_sound_header *make_sound_samples_ready(int16_t sound_index, const sound_definition *definition);
void new_sound_variables_from_source(sound_variables *variables, const sound_definition *definition,
    const world_location3d *source, short_fixed pitch, bool ambient, uint16_t flags);
void update_sound_variables(sound_variables *variables, const sound_definition *definition,
    const world_location3d *source, bool ambient);
// Starts a sound on a foreground channel chosen by loudness and volume; the channel, or NONE.
int16_t start_foreground_sound(int16_t sound_index, sound_variables *variables);

} // namespace vesk
