// sound_definitions.h: sound definitions ('soun'): playback settings, permutations and their IMA ADPCM samples.
#pragma once

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "sound/ambient_sound_definitions.h"
#include "world/world.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_SOUND_DEFINITIONS_PER_MAP = 1024;
inline constexpr int16_t SOUND_DEFINITION_SIZE = 64;
inline constexpr int16_t MAXIMUM_PERMUTATIONS_PER_SOUND = 5;
inline constexpr int MAXIMUM_SOUND_PERMUTATION_NAME_LENGTH = 25;
inline constexpr int32_t SOUND_PERMUTATION_DATA_SIZE = 32;
inline constexpr int32_t SAMPLED_SOUND_HEADER_SIZE = 32;
inline constexpr int32_t IMA_PACKET_CHUNK_SIZE = 34;
// A whole and even number of packets (30,840), so a chunk splits neither a packet nor a stereo pair.
inline constexpr int32_t DECOMPRESSION_BUFFER_SIZE = 1048560;
static_assert(DECOMPRESSION_BUFFER_SIZE % (2 * IMA_PACKET_CHUNK_SIZE) == 0);
inline constexpr uint32_t _sample_rate_22k = 0x56220000; // 22050 Hz in 16.16

enum : int16_t { _sound_is_quiet, _sound_is_normal, _sound_is_loud, _sound_is_narration, NUMBER_OF_SOUND_LOUDNESSES };

enum : uint32_t {
    _sound_cannot_be_restarted_flag = 1 << 0,
    _sound_can_occupy_multiple_channels_flag = 1 << 1,
    _sound_stopped_when_source_disappears_flag = 1 << 2,
    _sound_cannot_be_media_obstructed_flag = 1 << 3,
    _sound_is_ambient_background_loop_flag = 1 << 4,
    _sound_is_ambient_random_flag = 1 << 5,
    _sound_all_permutations_use_same_subtitle_flag = 1 << 6,
    NUMBER_OF_SOUND_DEFINITION_FLAGS = 7
};

// Stored as version 1; a change of layout changes the version, the swap table below and the content writer.
struct sound_definition {
    uint32_t flags;
    int16_t loudness;
    uint16_t play_fraction; // plays when at least a fresh 16-bit draw; 0xFFFF always
    short_fixed external_frequency_modifier;
    short_fixed pitch_lower_bound, pitch_delta;
    short_fixed volume_lower_bound, volume_delta;
    int16_t first_subtitle_within_string_list_index;
    int32_t sound_offset, sound_size;
    tag subtitle_string_list_tag;
    int16_t subtitle_string_list_index; // run time
    int16_t last_permutation_picked;    // run time
    int32_t number_of_permutations;
    int32_t permutations_offset, permutations_size;
    uint32_t sound_permutations; // run time: unused, the list lives in the module's own table
    int16_t reference_count;     // run time
    uint16_t permutations_played_flags;
    int32_t local_tick_last_played;
    uint32_t sampled_sound_headers; // run time: unused, the block lives in the module's own table
};
static_assert(sizeof(sound_definition) == SOUND_DEFINITION_SIZE);
inline constexpr byte_swap_code sound_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, 4, _4byte, _4byte, _4byte, 16, _end_bs_array};
static_assert(byte_swap_codes_measure(sound_definition_bs_data, sizeof(sound_definition)));

struct sound_permutation_data {
    uint16_t flags;
    uint16_t skip_fraction; // the chance that the permutation is passed over when drawn
    int16_t unused;
    char name[MAXIMUM_SOUND_PERMUTATION_NAME_LENGTH + 1];
};
static_assert(sizeof(sound_permutation_data) == SOUND_PERMUTATION_DATA_SIZE);
inline constexpr byte_swap_code sound_permutation_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, 28,
    _end_bs_array};
static_assert(byte_swap_codes_measure(sound_permutation_data_bs_data, sizeof(sound_permutation_data)));

enum : uint32_t { _sound_is_ima_compressed_flag = 1 };

struct sampled_sound_header {
    uint32_t flags;
    int16_t logical_bits_per_sample;
    int16_t physical_bytes_per_sample_minus_one;
    int16_t channels;
    int16_t length_in_ticks;
    uint32_t sample_rate; // 16.16
    // In the tag: packets of this permutation, both channels together; decoded: the 16-bit values, packets x 64.
    int32_t number_of_samples;
    int32_t loop_start, loop_end;
    // Run time: the byte offset of the permutation's decoded samples from this header.
    uint32_t samples;
};
static_assert(sizeof(sampled_sound_header) == SAMPLED_SOUND_HEADER_SIZE);
inline constexpr byte_swap_code sampled_sound_header_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, 2,
    _4byte, _4byte, _4byte, _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(sampled_sound_header_bs_data, sizeof(sampled_sound_header)));

extern definition_globals sound_definitions;

bool postprocess_sound_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *definition);
bool load_sound_permutation_data(int32_t tag_index, sound_definition *definition, boolean readahead);

// The size of a sound's decoded block: its headers, then 128 bytes for every packet of its sample block.
int32_t sound_definition_decoded_size(const sound_definition *definition);
// The decoded block of a sound, none until the sound manager makes it; the block is the module's to free.
sampled_sound_header *get_sampled_sound_headers(int16_t definition_index);
void set_sampled_sound_headers(int16_t definition_index, sampled_sound_header *block);
void free_sampled_sound_headers(int16_t definition_index);
const int16_t *get_sampled_sound_samples(const sampled_sound_header *block, int16_t permutation_index);
const sound_permutation_data *get_sound_permutations(int16_t definition_index);
// Reads and decodes one sound's sample block into the decoded block already set for it.
void load_sound_definition_data(int16_t definition_index);

// The one buffer every decoding reads through, made at start-up.
bool allocate_sound_decompression_buffer();
void free_sound_decompression_buffer();

void dispose_sound_definitions_from_old_map();

const sound_definition *get_default_sound_definition();
const sound_permutation_data *get_default_sound_permutation_data();
uint32_t get_sound_definition_tag_header_user_data(const sound_definition *definition);

} // namespace vesk
