// sound_writer.h: sounds ('soun') from synthetic sines through the project's IMA ADPCM encoder, sound lists ('soli')
// and ambient sounds ('amso').
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/sound_definitions.h"
#include "sound/sound_lists.h"

namespace vesk {

// One permutation: a sine of the given frequency at 22050 Hz, in packets (both channels together).
struct content_sound_permutation {
    int16_t channels = 1;
    int32_t packets = 2;
    double frequency = 440.0;
    double amplitude = 12000.0;
    uint32_t header_flags = _sound_is_ima_compressed_flag;
    uint32_t sample_rate = _sample_rate_22k;
    uint16_t skip_fraction = 0;
};

struct content_sound {
    sound_definition definition = *get_default_sound_definition(); // its offsets and sizes are filled in
    std::vector<content_sound_permutation> permutations;
};

// How a synthetic sound plays: its volume and pitch ranges and its loudness in the samples.
struct sine_sound_shape {
    short_fixed volume_delta = 0;
    short_fixed pitch_lower_bound = 256;
    short_fixed pitch_delta = 0;
    double amplitude = 12000.0;
};
// A sound whose permutations are sines of the given frequencies, each `packets` long, always played whole.
content_sound sine_sound(int16_t loudness, uint32_t flags, short_fixed volume, const std::vector<double> &frequencies,
    int32_t packets, const sine_sound_shape &shape, int16_t channels = 1);

// The packets of a permutation, each packet starting from its own state word. Stereo alternates left and right
// packets of the same frames; the right channel is a fifth above the left.
std::vector<byte> build_sound_packets(const content_sound_permutation &permutation);
// The tag's data: the record, the permutation list, then the sample block of headers and packets.
std::vector<byte> build_sound_definition_data(const content_sound &sound);
content_tag make_sound_definition_tag(tag subgroup_tag, const char *name, const content_sound &sound);
content_tag make_sound_list_tag(tag subgroup_tag, const char *name, const std::vector<tag> &sounds);
content_tag make_ambient_sound_tag(tag subgroup_tag, const char *name, const ambient_sound_definition &definition);

} // namespace vesk
