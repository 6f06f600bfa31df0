// sound_writer.cpp: sounds, sound lists and ambient sounds for the demo and the tests.

#include "content/sound_writer.h"

#include <cmath>
#include <cstring>

#include "foundation/tag_groups.h"
#include "sound/ima_adpcm.h"

namespace vesk {

namespace {

// Turns sounds described in memory into byte-swapped tags. For a sine sound, sine_sound fills the
// description, build_sound_packets synthesises and compresses each permutation, and
// build_sound_definition_data lays out the record, list and samples that make_sound_definition_tag
// wraps. Sound lists and ambient sounds are a single fixed record each, so their makers only swap
// it and wrap it. Every record is swapped on its way into the data, while the caller's own stays
// in host order.
void append_swapped(std::vector<byte> &data, const void *record, int32_t size, const byte_swap_code *codes)
{
    // byte_swap_data works in place, so it is given a copy; swapping the caller's record would
    // spoil it for later use in host order.
    std::vector<byte> copy(static_cast<const byte *>(record), static_cast<const byte *>(record) + size);
    byte_swap_data("content", copy.data(), size, 1, codes);
    data.insert(data.end(), copy.begin(), copy.end());
}

} // namespace

std::vector<byte> build_sound_packets(const content_sound_permutation &permutation)
{
    std::vector<byte> data;
    const int channels = permutation.channels == 2 ? 2 : 1;
    // The encoder's step index and predictor carry over from packet to packet, with a slot for
    // each channel so that alternating left and right packets do not disturb each other.
    int32_t index[2] = {0, 0}, predicted[2] = {0, 0};
    for (int32_t k = 0; k < permutation.packets; k++) {
        const int channel = k % channels;
        // In stereo, packets 2 and 3 both get k / 2 = 1 and cover the same stretch of time, one
        // for each side; in mono, packet 3 starts three packets in.
        const int32_t frame = (k / channels) * NUMBER_OF_IMA_SAMPLES_PER_PACKET;
        const double frequency = permutation.frequency * (channel ? 1.5 : 1.0);
        uint8_t source[2 * NUMBER_OF_IMA_SAMPLES_PER_PACKET];
        for (int n = 0; n < NUMBER_OF_IMA_SAMPLES_PER_PACKET; n++) {
            const double t = double(frame + n) / 22050.0;
            // The cast to 16 bits does not clamp, so the amplitude must stay within 32767 or the
            // peaks wrap round. The encoder's source takes each sample high byte first.
            const auto v = uint16_t(int16_t(std::lround(permutation.amplitude * std::sin(2 * M_PI * frequency * t))));
            source[2 * n] = uint8_t(v >> 8);
            source[2 * n + 1] = uint8_t(v);
        }
        // A state word keeps only the predictor's top nine bits.
        predicted[channel] &= ~0x7F;
        // The predictor is rounded down before encoding, not just in the stored word, so that the
        // encoder starts from the very value a decoder will read: 1000 becomes 896, and -1 becomes
        // -128.
        const uint16_t state = make_adpcm_state_word(int16_t(predicted[channel]), index[channel]);
        data.push_back(byte(state >> 8));
        data.push_back(byte(state));
        uint8_t codes[NUMBER_OF_IMA_SAMPLES_PER_PACKET / NUMBER_OF_IMA_SAMPLES_PER_BYTE];
        // Updates this channel's index and predictor in place, ready for its next packet.
        adpcm_compress(source, NUMBER_OF_IMA_SAMPLES_PER_PACKET, codes, &index[channel], &predicted[channel]);
        data.insert(data.end(), codes, codes + sizeof(codes));
    }
    return data;
}

// Headers and packets are gathered apart because all the headers come first: two permutations give
// the record, two list entries, two headers, then the first one's packets and the second's.
std::vector<byte> build_sound_definition_data(const content_sound &sound)
{
    const auto count = int32_t(sound.permutations.size());
    std::vector<byte> list, block;
    std::vector<byte> packets;
    for (const content_sound_permutation &permutation : sound.permutations) {
        sound_permutation_data entry{};
        entry.skip_fraction = permutation.skip_fraction;
        strlcpy(entry.name, "take", sizeof(entry.name));
        append_swapped(list, &entry, SOUND_PERMUTATION_DATA_SIZE, sound_permutation_data_bs_data);

        sampled_sound_header header{};
        header.flags = permutation.header_flags;
        header.logical_bits_per_sample = 16;
        header.physical_bytes_per_sample_minus_one = 1;
        header.channels = permutation.channels;
        header.sample_rate = permutation.sample_rate;
        // This counts packets, both channels together, and not single samples.
        header.number_of_samples = permutation.packets;
        append_swapped(block, &header, SAMPLED_SOUND_HEADER_SIZE, sampled_sound_header_bs_data);
        std::vector<byte> these = build_sound_packets(permutation);
        packets.insert(packets.end(), these.begin(), these.end());
    }
    block.insert(block.end(), packets.begin(), packets.end());

    // The count, offsets and sizes are set on a copy, over whatever the caller left there. Offsets
    // run from the start of the tag's data; with no permutations both equal SOUND_DEFINITION_SIZE
    // and both sizes are zero.
    sound_definition definition = sound.definition;
    definition.number_of_permutations = count;
    definition.permutations_offset = SOUND_DEFINITION_SIZE;
    definition.permutations_size = int32_t(list.size());
    definition.sound_offset = SOUND_DEFINITION_SIZE + int32_t(list.size());
    definition.sound_size = int32_t(block.size());
    std::vector<byte> data;
    append_swapped(data, &definition, SOUND_DEFINITION_SIZE, sound_definition_bs_data);
    data.insert(data.end(), list.begin(), list.end());
    data.insert(data.end(), block.begin(), block.end());
    return data;
}

content_sound sine_sound(int16_t loudness, uint32_t flags, short_fixed volume, const std::vector<double> &frequencies,
    int32_t packets, const sine_sound_shape &shape, int16_t channels)
{
    content_sound sound;
    sound.definition.loudness = loudness;
    sound.definition.flags = flags;
    sound.definition.play_fraction = 0xFFFF;
    sound.definition.volume_lower_bound = volume;
    sound.definition.volume_delta = shape.volume_delta;
    sound.definition.pitch_lower_bound = shape.pitch_lower_bound;
    sound.definition.pitch_delta = shape.pitch_delta;
    sound.definition.subtitle_string_list_tag = tag(NONE);
    for (double frequency : frequencies) {
        content_sound_permutation permutation;
        permutation.channels = channels;
        permutation.packets = packets;
        permutation.frequency = frequency;
        permutation.amplitude = shape.amplitude;
        sound.permutations.push_back(permutation);
    }
    return sound;
}

content_tag make_sound_definition_tag(tag subgroup_tag, const char *name, const content_sound &sound)
{
    content_tag result = make_content_tag(SOUND_GROUP_TAG, subgroup_tag, name, build_sound_definition_data(sound));
    // Read from the caller's host-order record; the count, offsets and sizes are filled in only on
    // the copy that went into the data.
    result.user_data = get_sound_definition_tag_header_user_data(&sound.definition);
    return result;
}

content_tag make_sound_list_tag(tag subgroup_tag, const char *name, const std::vector<tag> &sounds)
{
    sound_list_definition list{};
    // Sounds past the thirtieth are dropped: 35 given store the first 30, while 3 given store 3
    // and leave NONE in the other slots.
    list.number_of_sounds = int16_t(sounds.size() < 30 ? sounds.size() : 30);
    for (int16_t i = 0; i < MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION; i++) {
        list.sounds[i].sound = i < list.number_of_sounds ? sounds[size_t(i)] : tag(NONE);
    }
    std::vector<byte> data;
    append_swapped(data, &list, SOUND_LIST_DEFINITION_SIZE, sound_list_definition_bs_data);
    content_tag result = make_content_tag(make_tag("soli"), subgroup_tag, name, data);
    result.user_data = get_sound_list_definition_tag_header_user_data();
    return result;
}

content_tag make_ambient_sound_tag(tag subgroup_tag, const char *name, const ambient_sound_definition &definition)
{
    std::vector<byte> data;
    append_swapped(data, &definition, AMBIENT_SOUND_DEFINITION_SIZE, ambient_sound_definition_bs_data);
    content_tag result = make_content_tag(AMBIENT_SOUND_GROUP_TAG, subgroup_tag, name, data);
    result.user_data = get_ambient_sound_definition_tag_header_user_data();
    return result;
}

} // namespace vesk
