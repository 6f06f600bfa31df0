// sound_definitions.cpp: sound definitions ('soun'): loading a sound's permutation list, checking its sample block
// and decoding the block's packets the first time the sound is played.
//
// A plugin can say anything about its sizes, so a sound is taken only when every size it gives agrees with the tag
// it came in: at most five permutations, the permutation list and the sample block inside the tag's data, the
// headers inside the block, and every permutation's packets inside what follows the headers, in one or two
// channels. A sound that fails is refused as "Data Corrupted" and plays nothing; the decoded block sized from it
// can then never be written past.

#include "sound/sound_definitions.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "sound/ima_adpcm.h"

namespace vesk {

namespace {

// Built once at start-up: all fields are zero except the ones set here, whose neutral value is not
// zero.
const sound_definition default_sound_definition = [] {
    sound_definition definition{};
    definition.loudness = _sound_is_normal;
    definition.play_fraction = 0xFFFF;
    definition.external_frequency_modifier = SHORT_FIXED_ONE;
    definition.pitch_lower_bound = SHORT_FIXED_ONE;
    definition.volume_lower_bound = SHORT_FIXED_ONE;
    return definition;
}();
const sound_permutation_data default_sound_permutation_data{};

// Both pointers are owned here and released with std::free, so whatever is stored in them must
// come from malloc or calloc. The list is loaded with the definition; the block holds the headers
// followed by the decoded samples.
struct sound_definition_memory {
    sound_permutation_data *permutations;
    sampled_sound_header *block;
};

// The memory array runs parallel to the definitions: entry i belongs to definition i. The one
// decompression buffer is shared by all the sounds, so two sounds cannot be decoded at the same
// time.
struct sound_definitions_globals_data {
    byte *decompression_buffer;
    sound_definition_memory memory[MAXIMUM_SOUND_DEFINITIONS_PER_MAP];
};
sound_definitions_globals_data sound_definitions_globals;

bool valid_index(int16_t index)
{
    return index >= 0 && index < MAXIMUM_SOUND_DEFINITIONS_PER_MAP;
}

// Finds a record's number from its address. The pointer must fall exactly on the start of a record
// in the definition table; an offset that is not a whole number of records gives NONE.
int16_t definition_index_of(const sound_definition *definition)
{
    if (!sound_definitions.definitions) return NONE;
    const ptrdiff_t offset = reinterpret_cast<const byte *>(definition) - sound_definitions.definitions;
    if (offset < 0 || offset % SOUND_DEFINITION_SIZE != 0) return NONE;
    const ptrdiff_t index = offset / SOUND_DEFINITION_SIZE;
    return index < MAXIMUM_SOUND_DEFINITIONS_PER_MAP ? int16_t(index) : int16_t(NONE);
}

bool range_inside(int64_t offset, int64_t size, int64_t limit)
{
    // The size is compared with the space left instead of adding offset and size, so large values
    // cannot overflow. With a limit of 100, offset 90 and size 20, the test is 20 <= 10 and fails.
    return offset >= 0 && size >= 0 && offset <= limit && size <= limit - offset;
}

// The sizes a sound gives, checked against its tag and, through its headers, against its own sample block.
bool sound_sample_block_is_sound(int32_t tag_index, const sound_definition *definition)
{
    const int64_t tag_size = tag_file_get_header_data_size(tag_index);
    const int64_t permutations = definition->number_of_permutations;
    // Comes first because the count sizes everything below, including the fixed array on the
    // stack.
    if (permutations < 0 || permutations > MAXIMUM_PERMUTATIONS_PER_SOUND) return false;
    const int64_t headers_size = permutations * SAMPLED_SOUND_HEADER_SIZE;
    if (permutations > 0) {
        if (!range_inside(definition->permutations_offset, definition->permutations_size, tag_size)) return false;
        // The stated list size may be larger than the entries need, but not smaller.
        if (definition->permutations_size < permutations * SOUND_PERMUTATION_DATA_SIZE) return false;
    }
    if (!range_inside(definition->sound_offset, definition->sound_size, tag_size)) return false;
    if (headers_size > definition->sound_size) return false;
    // A sound with no permutations has no headers to look at and passes as it is.
    if (permutations == 0) return true;

    sampled_sound_header headers[MAXIMUM_PERMUTATIONS_PER_SOUND];
    if (!tag_file_read(tag_index, definition->sound_offset, int32_t(headers_size), headers)) return false;
    // The headers are stored in the tag's byte order, so no field may be read before this swap.
    byte_swap_data("sampled sound header", headers, SAMPLED_SOUND_HEADER_SIZE, int32_t(permutations),
        sampled_sound_header_bs_data);
    int64_t packet_bytes = 0;
    for (int64_t i = 0; i < permutations; i++) {
        if (headers[i].channels != 1 && headers[i].channels != 2) return false;
        if (headers[i].number_of_samples < 0) return false;
        // In the tag number_of_samples counts packets, not samples. The sum is kept in 64 bits, so
        // a few huge counts cannot wrap round to a small total.
        packet_bytes += int64_t(headers[i].number_of_samples) * IMA_PACKET_CHUNK_SIZE;
    }
    // Since the sum of the packets fits behind the headers, the size from
    // sound_definition_decoded_size has room for all of them once decoded.
    return packet_bytes <= definition->sound_size - headers_size;
}

} // namespace

definition_globals sound_definitions = {"sound", SOUND_GROUP_TAG, 1, MAXIMUM_SOUND_DEFINITIONS_PER_MAP,
    SOUND_DEFINITION_SIZE, nullptr, postprocess_sound_definition, nullptr, &default_sound_definition,
    sound_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// Reads a sound's permutation list into memory of its own and makes it the definition's list. The
// old list is released first, so after a failure the sound has none and get_sound_permutations
// returns null.
bool load_sound_permutation_data(int32_t tag_index, sound_definition *definition, boolean readahead)
{
    const int16_t index = definition_index_of(definition);
    if (!valid_index(index)) return false;
    std::free(sound_definitions_globals.memory[index].permutations);
    sound_definitions_globals.memory[index].permutations = nullptr;
    // No permutations is a success with no list; postprocess_sound_definition makes the same
    // allowance.
    if (definition->number_of_permutations <= 0) return true;

    // Only the entries in use are kept: a list longer than its entries gives no more.
    const int32_t size = definition->number_of_permutations * SOUND_PERMUTATION_DATA_SIZE;
    auto *list = static_cast<sound_permutation_data *>(std::calloc(1, size_t(size)));
    if (!list) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for permutation list of sound '%s'.", int(size), tag_file_name_get(tag_index));
        return false;
    }
    const bool read = readahead ? tag_file_read_ahead(tag_index, definition->permutations_offset, size, list)
                                : tag_file_read(tag_index, definition->permutations_offset, size, list);
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read permutation list from sound '%s'.",
            tag_file_name_get(tag_index));
        std::free(list);
        return false;
    }
    byte_swap_data("sound permutation", list, SOUND_PERMUTATION_DATA_SIZE, definition->number_of_permutations,
        sound_permutation_data_bs_data);
    // The names come from the tag and may fill their field, so each is ended here before it is
    // used as a string.
    for (int32_t i = 0; i < definition->number_of_permutations; i++) {
        list[i].name[MAXIMUM_SOUND_PERMUTATION_NAME_LENGTH] = 0;
    }
    // The list is published after it has been read, swapped and ended, so a reader never meets a
    // half-prepared one.
    sound_definitions_globals.memory[index].permutations = list;
    return true;
}

// Makes a freshly read definition ready for use: checks its sizes, makes sure that its permutation
// list is loaded, clears the fields that hold run-time state and looks up its subtitles. A false
// result means that the sound is refused.
bool postprocess_sound_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *data)
{
    auto *definition = static_cast<sound_definition *>(data);
    if (!sound_sample_block_is_sound(tag_index, definition)) {
        // A refused definition must not keep the list or samples of a sound that held the same
        // index before.
        free_sampled_sound_headers(definition_index);
        std::free(sound_definitions_globals.memory[definition_index].permutations);
        sound_definitions_globals.memory[definition_index].permutations = nullptr;
        error_message(_error_data_corrupted, __FILE__, __LINE__, "sound '%s' has sizes outside its tag.",
            tag_file_name_get(tag_index));
        return false;
    }
    // A fetched sound has its list already, unless the preloader fetched only its record.
    const bool listed = (definitions->flags[definition_index] & _definition_fetched_flag)
        && (definition->number_of_permutations == 0 || get_sound_permutations(definition_index));
    if (!listed && !load_sound_permutation_data(tag_index, definition, false)) {
        return false;
    }

    // The block may belong to an earlier load of this index. With it gone, the samples are decoded
    // again for the new record; the fields below are reset because what the tag holds in them
    // means nothing at run time.
    free_sampled_sound_headers(definition_index);
    definition->sampled_sound_headers = 0;
    definition->sound_permutations = 0;
    definition->permutations_played_flags = 0;
    definition->reference_count = 0;
    definition->local_tick_last_played = 0;

    const tag subtitles = definition->subtitle_string_list_tag;
    // Such a value stands for no subtitles, and the sound is accepted without them.
    if (subtitles == tag(NONE) || subtitles <= 0x00FF0000) {
        definition->subtitle_string_list_index = NONE;
        return true;
    }
    definition->subtitle_string_list_index = string_list_definitions.count == NONE
        ? int16_t(NONE)
        : string_list_tag_to_string_index(subtitles);
    // A sound that does name subtitles is refused when their list has no index.
    return definition->subtitle_string_list_index != NONE;
}

// Gives the size of the block that the caller must allocate before load_sound_definition_data: the
// headers, then 128 bytes for each packet, so three packets take 384 bytes. A part of a packet at
// the end is dropped by the division. A negative or oversized result becomes 0.
int32_t sound_definition_decoded_size(const sound_definition *definition)
{
    const int64_t headers_size = int64_t(definition->number_of_permutations) * SAMPLED_SOUND_HEADER_SIZE;
    const int64_t packets = (definition->sound_size - headers_size) / IMA_PACKET_CHUNK_SIZE;
    const int64_t size = headers_size + packets * NUMBER_OF_IMA_SAMPLES_PER_PACKET * 2;
    return size < 0 || size > INT32_MAX ? 0 : int32_t(size);
}

sampled_sound_header *get_sampled_sound_headers(int16_t definition_index)
{
    return valid_index(definition_index) ? sound_definitions_globals.memory[definition_index].block : nullptr;
}

// Takes ownership of the block but does not free the one it replaces, so call
// free_sampled_sound_headers first when there may be one.
void set_sampled_sound_headers(int16_t definition_index, sampled_sound_header *block)
{
    if (!vassert_true(valid_index(definition_index), "sound #%d", int(definition_index))) return;
    sound_definitions_globals.memory[definition_index].block = block;
}

void free_sampled_sound_headers(int16_t definition_index)
{
    if (!valid_index(definition_index)) return;
    std::free(sound_definitions_globals.memory[definition_index].block);
    sound_definitions_globals.memory[definition_index].block = nullptr;
}

const int16_t *get_sampled_sound_samples(const sampled_sound_header *block, int16_t permutation_index)
{
    const sampled_sound_header *header = &block[permutation_index];
    // The offset is measured from the permutation's own header, so it has to be added to that
    // header's address, not to the start of the block.
    return reinterpret_cast<const int16_t *>(reinterpret_cast<const byte *>(header) + header->samples);
}

// Null for a bad index and for a sound whose list is empty or not loaded.
const sound_permutation_data *get_sound_permutations(int16_t definition_index)
{
    return valid_index(definition_index) ? sound_definitions_globals.memory[definition_index].permutations : nullptr;
}

// Reads a sound's headers into the front of its block, then decodes each permutation's packets one
// after another behind them. Before the call the block must be set with set_sampled_sound_headers,
// at the size that sound_definition_decoded_size gives, and the shared buffer must be allocated;
// without either, nothing is decoded.
void load_sound_definition_data(int16_t definition_index)
{
    auto *definition = static_cast<sound_definition *>(try_and_get_definition(&sound_definitions, definition_index));
    sampled_sound_header *headers = get_sampled_sound_headers(definition_index);
    if (!definition || !vassert_true(headers, "definition->sampled_sound_headers")) return;
    byte *buffer = sound_definitions_globals.decompression_buffer;
    if (!buffer) return;
    const int32_t tag_index = get_definition_tag_header(&sound_definitions, definition_index);
    const int32_t permutations = definition->number_of_permutations;
    byte *block = reinterpret_cast<byte *>(headers);
    // The block was sized from the record; the headers read now are held to it, whatever the tag says today.
    const int32_t block_size = sound_definition_decoded_size(definition);
    if (permutations < 0 || permutations > MAXIMUM_PERMUTATIONS_PER_SOUND
        || permutations * SAMPLED_SOUND_HEADER_SIZE > block_size) {
        return;
    }

    if (!tag_file_read(tag_index, definition->sound_offset, permutations * SAMPLED_SOUND_HEADER_SIZE, headers)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read headers for sound.");
        // After a failed read the headers may hold anything, so their flags are cleared.
        for (int32_t i = 0; i < permutations; i++) headers[i].flags = 0;
        return;
    }
    byte_swap_data("sampled sound header", headers, SAMPLED_SOUND_HEADER_SIZE, permutations,
        sampled_sound_header_bs_data);

    // Two positions advance together: one through the packets in the tag, the other through the
    // larger decoded samples in the block. Both start just after the headers, and neither is reset
    // between permutations, which therefore lie back to back.
    int32_t read_position = definition->sound_offset + permutations * SAMPLED_SOUND_HEADER_SIZE;
    int32_t write_position = permutations * SAMPLED_SOUND_HEADER_SIZE;
    for (int32_t p = 0; p < permutations; p++) {
        sampled_sound_header &header = headers[p];
        const int32_t packets = header.number_of_samples;
        // The space left, counted in decoded packets of 128 bytes: 400 bytes have room for 3.
        const int64_t room = (int64_t(block_size) - write_position) / (NUMBER_OF_IMA_SAMPLES_PER_PACKET * 2);
        if (packets < 0 || packets > room) {
            error_message(_error_data_corrupted, __FILE__, __LINE__, "sound has more samples than its block holds.");
            // This permutation and those after it are emptied; the earlier ones are complete and
            // stay usable.
            for (int32_t i = p; i < permutations; i++) {
                headers[i].flags = 0;
                headers[i].number_of_samples = 0;
            }
            return;
        }
        int32_t remaining = packets * IMA_PACKET_CHUNK_SIZE;
        // From the header itself, so that whoever is handed one header finds its samples.
        header.samples = uint32_t(write_position - p * SAMPLED_SOUND_HEADER_SIZE);
        // From here on the field counts samples over all channels: two packets become 128, which
        // is 128 mono samples or 64 stereo pairs. The packet count must be taken before this line.
        header.number_of_samples = packets * NUMBER_OF_IMA_SAMPLES_PER_PACKET;
        while (remaining > 0) {
            // Long sounds pass through the buffer in pieces. No packet is carried from one piece
            // to the next, so the buffer size has to be a whole number of packets, and an even
            // number for stereo.
            const int32_t chunk = remaining < DECOMPRESSION_BUFFER_SIZE ? remaining : DECOMPRESSION_BUFFER_SIZE;
            if (!tag_file_read(tag_index, read_position, chunk, buffer)) {
                error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read samples from sound.");
                return;
            }
            const int32_t chunk_packets = chunk / IMA_PACKET_CHUNK_SIZE;
            auto *destination = reinterpret_cast<int16_t *>(block + write_position);
            if (header.channels <= 1) {
                for (int32_t k = 0; k < chunk_packets; k++) {
                    const byte *packet = buffer + k * IMA_PACKET_CHUNK_SIZE;
                    // The state word is stored high byte first; building it from bytes gives host
                    // order on any machine. Each packet carries its own state, so nothing passes
                    // from one to the next.
                    adpcm_packet_decompress(uint16_t((packet[0] << 8) | packet[1]), packet + 2,
                        destination + k * NUMBER_OF_IMA_SAMPLES_PER_PACKET, NUMBER_OF_IMA_SAMPLES_PER_PACKET);
                }
            } else {
                vassert(chunk_packets % 2 == 0, "number_of_ADPCM_samples%%2 == 0");
                int16_t left[NUMBER_OF_IMA_SAMPLES_PER_PACKET], right[NUMBER_OF_IMA_SAMPLES_PER_PACKET];
                int32_t k = 0;
                // Stereo packets alternate, one for the left channel and then one for the right.
                // Both are decoded aside and then woven together sample by sample.
                for (; k + 1 < chunk_packets; k += 2) {
                    const byte *first = buffer + k * IMA_PACKET_CHUNK_SIZE;
                    const byte *second = first + IMA_PACKET_CHUNK_SIZE;
                    adpcm_packet_decompress(uint16_t((first[0] << 8) | first[1]), first + 2, left, 64);
                    adpcm_packet_decompress(uint16_t((second[0] << 8) | second[1]), second + 2, right, 64);
                    // A pair gives 64 frames of two samples, just as much as two mono packets, so
                    // the same offset of 64 per packet holds for both layouts.
                    int16_t *frames = destination + k * NUMBER_OF_IMA_SAMPLES_PER_PACKET;
                    for (int n = 0; n < NUMBER_OF_IMA_SAMPLES_PER_PACKET; n++) {
                        frames[2 * n] = left[n];
                        frames[2 * n + 1] = right[n];
                    }
                }
                // An unpaired last packet is not decoded; its slots hold silence.
                if (k < chunk_packets) {
                    std::memset(destination + k * NUMBER_OF_IMA_SAMPLES_PER_PACKET, 0,
                        NUMBER_OF_IMA_SAMPLES_PER_PACKET * sizeof(int16_t));
                }
            }
            read_position += chunk;
            // Advances by what the packets take once decoded, 128 bytes each, while the reading
            // position moves by their packed size.
            write_position += chunk_packets * NUMBER_OF_IMA_SAMPLES_PER_PACKET * 2;
            remaining -= chunk;
        }
    }
}

// May be called again at no cost: an existing buffer is kept. False means that there is no memory
// for it, and load_sound_definition_data then returns without decoding.
bool allocate_sound_decompression_buffer()
{
    if (!sound_definitions_globals.decompression_buffer) {
        sound_definitions_globals.decompression_buffer = static_cast<byte *>(std::malloc(DECOMPRESSION_BUFFER_SIZE));
    }
    return sound_definitions_globals.decompression_buffer != nullptr;
}

void free_sound_decompression_buffer()
{
    std::free(sound_definitions_globals.decompression_buffer);
    // Set to null so that a later load stops early and a later allocation makes a new buffer.
    sound_definitions_globals.decompression_buffer = nullptr;
}

// Releases the lists and decoded blocks of all the sounds before the definitions themselves go, so
// the next map starts with empty entries.
void dispose_sound_definitions_from_old_map()
{
    for (sound_definition_memory &memory : sound_definitions_globals.memory) {
        std::free(memory.permutations);
        std::free(memory.block);
        memory = {};
    }
    dispose_definitions_from_old_map(&sound_definitions);
}

const sound_definition *get_default_sound_definition()
{
    return &default_sound_definition;
}

const sound_permutation_data *get_default_sound_permutation_data()
{
    return &default_sound_permutation_data;
}

// The value kept in the tag header for a sound is its flags word, unchanged.
uint32_t get_sound_definition_tag_header_user_data(const sound_definition *definition)
{
    return definition->flags;
}

} // namespace vesk
