// sound_definitions_test.cpp: sounds loaded from tags, their sample blocks checked and decoded, sound lists and
// ambient sounds resolved.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "sound/ambient_sound_definitions.h"
#include "sound/ima_adpcm.h"
#include "sound/sound_definitions.h"
#include "sound/sound_lists.h"
#include "support/definition_fixtures.h"

namespace vesk {
namespace {

// One permutation of a fixture sound: its channels and its packets (both channels together).
struct fixture_permutation {
    // Goes straight into the header, so the damaged cases can ask for 0 or 3 channels.
    int16_t channels = 1;
    // Counted over both channels: a stereo sound with 4 packets has two left and right pairs.
    int32_t packets = 2;
    uint32_t flags = _sound_is_ima_compressed_flag;
};

// Packets of a sine, each made by the project's encoder from its own state word.
std::vector<byte> sine_packets(int32_t count, int32_t seed)
{
    // Returns 34 bytes a packet: a two-byte state word, then 64 samples at four bits each in 32
    // bytes. Equal arguments give equal bytes, which lets the tests rebuild the packets they
    // stored in a tag and decode them as a reference.
    std::vector<byte> data;
    // Encoder state carried from packet to packet, so the wave runs on across packet borders.
    int32_t index = 0, predicted = 0;
    for (int32_t k = 0; k < count; k++) {
        uint8_t source[2 * NUMBER_OF_IMA_SAMPLES_PER_PACKET];
        for (int n = 0; n < NUMBER_OF_IMA_SAMPLES_PER_PACKET; n++) {
            // Position in the whole wave and not in the packet; seed shifts the phase.
            const int32_t t = k * NUMBER_OF_IMA_SAMPLES_PER_PACKET + n;
            const auto v = uint16_t(int16_t(std::lround(12000.0 * std::sin((t + seed) * 0.0628))));
            // The encoder is given its samples with the high byte first.
            source[2 * n] = uint8_t(v >> 8);
            source[2 * n + 1] = uint8_t(v);
        }
        // The state word keeps only the upper nine bits of the predicted sample, as its lower
        // seven hold the index. The encoder must start from the same shortened value the decoder
        // will read, or the two drift apart: 1000 becomes 896.
        predicted &= ~0x7F;
        const uint16_t state = make_adpcm_state_word(int16_t(predicted), index);
        // The state word is stored high byte first, and the tests below read it back that way.
        data.push_back(byte(state >> 8));
        data.push_back(byte(state));
        uint8_t codes[32];
        adpcm_compress(source, NUMBER_OF_IMA_SAMPLES_PER_PACKET, codes, &index, &predicted);
        data.insert(data.end(), codes, codes + 32);
    }
    return data;
}

// The tag data of a sound: the record, its permutation list, then its sample block. edit changes the record last.
std::string sound_tag_data(const std::vector<fixture_permutation> &permutations,
    void (*edit)(sound_definition &, int32_t tag_size) = nullptr)
{
    // The block opens with the headers of all permutations, and their packets follow in the same
    // order. Each header is reached by its index because the insert below may move the vector's
    // memory.
    std::vector<byte> block(permutations.size() * SAMPLED_SOUND_HEADER_SIZE);
    for (size_t p = 0; p < permutations.size(); p++) {
        sampled_sound_header header{};
        header.flags = permutations[p].flags;
        header.logical_bits_per_sample = 16;
        header.channels = permutations[p].channels;
        header.sample_rate = _sample_rate_22k;
        // In the tag this field counts packets. Decoding replaces it with the number of samples,
        // 64 a packet.
        header.number_of_samples = permutations[p].packets;
        // Tags hold their numbers in file byte order, so each record is filled in first and
        // swapped last.
        byte_swap_data("sampled sound header", &header, SAMPLED_SOUND_HEADER_SIZE, 1, sampled_sound_header_bs_data);
        std::memcpy(&block[p * SAMPLED_SOUND_HEADER_SIZE], &header, SAMPLED_SOUND_HEADER_SIZE);
        // The seed is the permutation's number times 100. A test that rebuilds a permutation's
        // packets has to pass the same seed.
        std::vector<byte> packets = sine_packets(permutations[p].packets, int32_t(p) * 100);
        block.insert(block.end(), packets.begin(), packets.end());
    }
    std::vector<byte> list(permutations.size() * SOUND_PERMUTATION_DATA_SIZE);
    for (size_t p = 0; p < permutations.size(); p++) {
        sound_permutation_data entry{};
        // Gives each entry a value of its own, 0, 1000, 2000 and so on, so a test can tell that it
        // was handed the right entry.
        entry.skip_fraction = uint16_t(p * 1000);
        strlcpy(entry.name, "take", sizeof(entry.name));
        byte_swap_data("sound permutation", &entry, SOUND_PERMUTATION_DATA_SIZE, 1, sound_permutation_data_bs_data);
        std::memcpy(&list[p * SOUND_PERMUTATION_DATA_SIZE], &entry, SOUND_PERMUTATION_DATA_SIZE);
    }
    // Starting from the default record leaves valid values in the fields this function does not
    // set.
    sound_definition definition = *get_default_sound_definition();
    definition.number_of_permutations = int32_t(permutations.size());
    definition.permutations_offset = SOUND_DEFINITION_SIZE;
    definition.permutations_size = int32_t(list.size());
    definition.sound_offset = SOUND_DEFINITION_SIZE + int32_t(list.size());
    definition.sound_size = int32_t(block.size());
    definition.subtitle_string_list_tag = tag(NONE);
    // The true size, taken before edit can change the offsets it is computed from.
    const int32_t tag_size = definition.sound_offset + definition.sound_size;
    // Runs while the record is still in host byte order. The list and the block are already built
    // and do not follow the change, which is how a test gets a record that disagrees with its
    // data.
    if (edit) edit(definition, tag_size);
    byte_swap_data("sound", &definition, SOUND_DEFINITION_SIZE, 1, sound_definition_bs_data);
    std::string data = test::record_bytes(&definition, SOUND_DEFINITION_SIZE);
    data.append(list.begin(), list.end());
    data.append(block.begin(), block.end());
    return data;
}

// Gives each test an open tag system and fresh sound, sound list and ambient sound definitions.
// Tests build tag data, write it as a local tag with load() and, where they look at samples,
// decode it with decode().
class sound_definitions_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        // A definition kind is set up once and kept between tests, so one that already has its
        // storage is skipped. The calls for a new map below run for every test.
        if (!sound_definitions.definitions) initialize_definitions(&sound_definitions);
        if (!sound_list_definitions.definitions) initialize_definitions(&sound_list_definitions);
        if (!ambient_sound_definitions.definitions) initialize_definitions(&ambient_sound_definitions);
        initialize_definitions_for_new_map(&sound_definitions);
        initialize_definitions_for_new_map(&sound_list_definitions);
        initialize_definitions_for_new_map(&ambient_sound_definitions);
        // Sample blocks are read through this buffer when they are decoded, so it has to exist
        // before decode().
        ASSERT_TRUE(allocate_sound_decompression_buffer());
    }
    void TearDown() override
    {
        // Ambient sounds and sound lists refer to sounds, so they are disposed before them.
        dispose_definitions_from_old_map(&ambient_sound_definitions);
        dispose_definitions_from_old_map(&sound_list_definitions);
        dispose_sound_definitions_from_old_map();
        // Some tests leave errors ignored when they end, and one that stops at a failed assertion
        // may do so too.
        set_ignore_errors(false);
        reset_error_state();
    }

    // Returns the definition's index, or NONE if the tag was refused. Loading brings in the record
    // and its permutation list but does not decode the samples; decode() does that.
    int16_t load(const char *name, const std::string &data)
    {
        const tag subgroup = test::write_local_tag(SOUND_GROUP_TAG, name, 1, data);
        return try_definition_tag_to_index(&sound_definitions, subgroup, true, false);
    }
    // The first play's decoding, as the sound manager will do it.
    const sampled_sound_header *decode(int16_t index)
    {
        const auto *definition = static_cast<const sound_definition *>(
            try_and_get_definition(&sound_definitions, index));
        // Room for the headers and all decoded samples of every permutation, in one block.
        const int32_t size = sound_definition_decoded_size(definition);
        // Filled with a pattern, so that every value read back is one decoding wrote.
        void *block = std::malloc(size_t(size));
        std::memset(block, 0x55, size_t(size));
        // The block has to be attached to the definition before loading the data, because
        // load_sound_definition_data writes its headers and samples there.
        set_sampled_sound_headers(index, static_cast<sampled_sound_header *>(block));
        load_sound_definition_data(index);
        return get_sampled_sound_headers(index);
    }

    test::open_tag_system tags;
};

TEST_F(sound_definitions_test, MonoPermutationsDecodeToTheirPacketsSamples)
{
    // Two mono permutations of different length, so that a mix-up between them changes a count or
    // an offset.
    const int16_t index = load("two takes", sound_tag_data({{1, 3}, {1, 2}}));
    ASSERT_NE(index, NONE);
    const auto *definition = static_cast<const sound_definition *>(try_and_get_definition(&sound_definitions, index));
    EXPECT_EQ(definition->subtitle_string_list_index, NONE);
    // Two headers of 32 bytes and five packets of 64 samples at two bytes each: 64 + 640 = 704
    // bytes.
    EXPECT_EQ(sound_definition_decoded_size(definition), 2 * 32 + 5 * 128);
    ASSERT_NE(get_sound_permutations(index), nullptr);
    EXPECT_EQ(get_sound_permutations(index)[1].skip_fraction, 1000);
    EXPECT_STREQ(get_sound_permutations(index)[1].name, "take");

    const sampled_sound_header *headers = decode(index);
    // The count went from 3 packets to 192 samples.
    EXPECT_EQ(headers[0].number_of_samples, 3 * 64);
    EXPECT_EQ(headers[1].number_of_samples, 2 * 64);
    EXPECT_EQ(headers[0].channels, 1);
    EXPECT_EQ(headers[1].sample_rate, _sample_rate_22k);

    // Each permutation's samples are its packets decoded one by one.
    const std::vector<byte> packets = sine_packets(2, 100);
    int16_t expected[64];
    // The second packet starts at byte 34 with its state word and its codes start at byte 36. It
    // decodes to the samples from 64 on.
    adpcm_packet_decompress(uint16_t(packets[34] << 8 | packets[35]), &packets[36], expected, 64);
    EXPECT_EQ(std::memcmp(get_sampled_sound_samples(headers, 1) + 64, expected, sizeof(expected)), 0);

    // The back end is handed one header alone: from it, each permutation finds its own samples, which end inside
    // the decoded block.
    const byte *block = reinterpret_cast<const byte *>(headers);
    for (int16_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // The samples field counts from its own header and not from the start of the block, so it
        // differs between permutations.
        const byte *samples = reinterpret_cast<const byte *>(&headers[p]) + headers[p].samples;
        EXPECT_EQ(samples, reinterpret_cast<const byte *>(get_sampled_sound_samples(headers, p)));
        EXPECT_LE(samples + headers[p].number_of_samples * 2, block + sound_definition_decoded_size(definition));
    }
    // The second permutation starts after both headers and the first one's three packets, at byte
    // 64 + 384 = 448.
    EXPECT_EQ(reinterpret_cast<const byte *>(get_sampled_sound_samples(headers, 1)), block + 2 * 32 + 3 * 128);
}

TEST_F(sound_definitions_test, StereoPairsInterleaveLeftAndRight)
{
    const int16_t index = load("stereo", sound_tag_data({{2, 4}}));
    ASSERT_NE(index, NONE);
    const sampled_sound_header *headers = decode(index);
    // The count covers both channels: 256 samples are 128 for each side.
    ASSERT_EQ(headers[0].number_of_samples, 4 * 64);
    const std::vector<byte> packets = sine_packets(4, 0);
    int16_t left[64], right[64];
    // Packets alternate left and right. The second pair is packets 2 and 3, at bytes 68 and 102,
    // with the codes two bytes further on.
    adpcm_packet_decompress(uint16_t(packets[68] << 8 | packets[69]), &packets[70], left, 64);
    adpcm_packet_decompress(uint16_t(packets[102] << 8 | packets[103]), &packets[104], right, 64);
    // One pair fills 128 samples, 64 for each side.
    const int16_t *second_pair = get_sampled_sound_samples(headers, 0) + 128;
    for (int n = 0; n < 64; n++) {
        ASSERT_EQ(second_pair[2 * n], left[n]) << n;
        ASSERT_EQ(second_pair[2 * n + 1], right[n]) << n;
    }
}

TEST_F(sound_definitions_test, UnpairedLastStereoPacketLeavesSilence)
{
    // Three packets on two channels: one whole pair and a left packet without its right one.
    const int16_t index = load("odd stereo", sound_tag_data({{2, 3}}));
    ASSERT_NE(index, NONE);
    test::log_capture log;
    const sampled_sound_header *headers = decode(index);
    EXPECT_TRUE(log.contains("number_of_ADPCM_samples%2 == 0"));
    ASSERT_EQ(headers[0].number_of_samples, 3 * 64);
    const int16_t *samples = get_sampled_sound_samples(headers, 0);
    EXPECT_NE(samples[2], 0x5555); // the pair was decoded
    // The pair fills samples 0 to 127, and the lone packet's share is 128 to 191. decode() filled
    // the block with 0x55, so zeros here were written on purpose and not left over.
    for (int n = 128; n < 192; n++) ASSERT_EQ(samples[n], 0) << n;
}

TEST_F(sound_definitions_test, SoundLargerThanTheBufferDecodesAsInOnePiece)
{
    // 30,840 packets fill the buffer once; three more need a second chunk.
    const int32_t packets = DECOMPRESSION_BUFFER_SIZE / IMA_PACKET_CHUNK_SIZE + 3;
    // 30,843 packets of 34 bytes are 1,048,662 bytes, 102 more than the whole packets one filling
    // of the buffer holds.
    const int16_t index = load("long", sound_tag_data({{1, packets}}));
    ASSERT_NE(index, NONE);
    const sampled_sound_header *headers = decode(index);
    ASSERT_EQ(headers[0].number_of_samples, packets * 64);
    const std::vector<byte> data = sine_packets(packets, 0);
    // The reference is decoded packet by packet without the buffer. As each packet carries its own
    // state word, a packet lost or moved at the border between chunks would show in the
    // comparison.
    std::vector<int16_t> whole(size_t(packets) * 64);
    for (int32_t k = 0; k < packets; k++) {
        const byte *packet = &data[size_t(k) * 34];
        adpcm_packet_decompress(uint16_t(packet[0] << 8 | packet[1]), packet + 2, &whole[size_t(k) * 64], 64);
    }
    EXPECT_EQ(std::memcmp(get_sampled_sound_samples(headers, 0), whole.data(), whole.size() * 2), 0);
}

TEST_F(sound_definitions_test, DamagedSoundsAreRefused)
{
    struct damaged_case {
        const char *name;
        std::vector<fixture_permutation> permutations;
        // Null where the record itself agrees with its data and the fault lies in the
        // permutations.
        void (*edit)(sound_definition &, int32_t);
    };
    // Some of the numbers: two headers need 64 bytes, so a block of 40 ends inside the second. Two
    // mono packets make a block of 32 + 68 = 100 bytes, and one byte less cuts the last packet.
    // With INT32_MAX as its size, offset plus size no longer fits in 32 bits, so a check that
    // simply adds them would see a negative end.
    const damaged_case cases[] = {
        {"six permutations", {{}, {}, {}, {}, {}, {}}, nullptr},
        {"headers past the block", {{}, {}}, [](sound_definition &d, int32_t) { d.sound_size = 40; }},
        {"packets past the block", {{1, 2}}, [](sound_definition &d, int32_t) { d.sound_size -= 1; }},
        {"block past the tag", {{1, 2}}, [](sound_definition &d, int32_t) { d.sound_offset += 8; }},
        {"list past the tag", {{1, 2}}, [](sound_definition &d, int32_t size) { d.permutations_offset = size - 8; }},
        {"list shorter than its entries", {{}, {}}, [](sound_definition &d, int32_t) { d.permutations_size = 32; }},
        {"negative count", {{}}, [](sound_definition &d, int32_t) { d.number_of_permutations = -1; }},
        {"size that wraps", {{}}, [](sound_definition &d, int32_t) { d.sound_size = INT32_MAX; }},
        {"three channels", {{3, 2}}, nullptr},
        {"no channels", {{0, 2}}, nullptr},
    };
    for (const damaged_case &c : cases) {
        // Errors are ignored only around the load, and the error state is cleared after it so that
        // one refusal does not affect the next case.
        set_ignore_errors(true);
        const int16_t index = load(c.name, sound_tag_data(c.permutations, c.edit));
        EXPECT_EQ(index, NONE) << c.name;
        set_ignore_errors(false);
        reset_error_state();
    }
}

TEST_F(sound_definitions_test, PacketCountLargerThanTheTagIsRefused)
{
    // A header that claims more packets than the block holds would have decoding write past the decoded block.
    std::string data = sound_tag_data({{1, 2}});
    // The first sample header follows the record and the single list entry.
    const size_t header = SOUND_DEFINITION_SIZE + SOUND_PERMUTATION_DATA_SIZE;
    // Byte 16 of the header is the high byte of the count, so 2 becomes 0x10000002. At 128 bytes a
    // packet that wraps in 32 bits to 256, exactly the size of two packets, so a check on the
    // wrapped product would let it pass.
    data[header + 16] = 0x10; // number_of_samples 0x10000002 packets
    set_ignore_errors(true);
    EXPECT_EQ(load("huge count", data), NONE);
}

TEST_F(sound_definitions_test, HeadersRewrittenAfterLoadingAreHeldToTheBlock)
{
    // The sound loads while its header is still right. The header is changed in the tag file
    // afterwards, so the checks made at loading cannot catch it.
    const int16_t index = load("rewritten", sound_tag_data({{1, 2}}));
    ASSERT_NE(index, NONE);
    int32_t tag_index = get_definition_tag_header(&sound_definitions, index);
    const auto *definition = static_cast<const sound_definition *>(try_and_get_definition(&sound_definitions, index));
    // In file byte order, high byte first, since the bytes go directly into the tag file.
    const uint8_t many[4] = {0x00, 0x00, 0x01, 0x00}; // 256 packets where the block holds 2
    // Overwrites the packet count, 16 bytes into the first header of the block.
    ASSERT_TRUE(tag_file_write(&tag_index, definition->sound_offset + 16, 4, many));
    set_ignore_errors(true);
    const sampled_sound_header *headers = decode(index);
    // Decoding reads the headers from the tag again. One that no longer fits its block ends up
    // with no samples and no flags, so there is nothing in it to play.
    EXPECT_EQ(headers[0].number_of_samples, 0);
    EXPECT_EQ(headers[0].flags, 0u);
}

TEST_F(sound_definitions_test, FetchedRecordWithoutItsListStillGetsIt)
{
    // The preloader fetches a sound's record and marks it fetched; its permutation list must still come.
    const tag subgroup = test::write_local_tag(SOUND_GROUP_TAG, "preloaded", 1, sound_tag_data({{}, {}}));
    // Loads the record alone, the way the preloader does, without the step that reads the
    // permutation list.
    const int16_t slot = load_definition_from_tag(&sound_definitions, subgroup, true, NONE, true);
    ASSERT_NE(slot, NONE);
    sound_definitions.flags[slot] |= _definition_fetched_flag;
    // The same slot has to come back: the lookup completes the definition it finds and does not
    // load a second one.
    EXPECT_EQ(try_definition_tag_to_index(&sound_definitions, subgroup, true, false), slot);
    ASSERT_NE(get_sound_permutations(slot), nullptr);
    EXPECT_EQ(get_sound_permutations(slot)[1].skip_fraction, 1000);
}

TEST_F(sound_definitions_test, SubtitleListTagsUpToTheLimitMeanNone)
{
    // The lowest value, the limit itself and NONE. None of them may be looked up as a string list.
    for (const tag subtitles : {tag(0), tag(0x00FF0000), tag(NONE)}) {
        // Static because edit is a plain function pointer: its lambda cannot capture a local
        // variable but can use a static one.
        static tag chosen;
        chosen = subtitles;
        const int16_t index = load("subtitled",
            sound_tag_data({{}}, [](sound_definition &d, int32_t) { d.subtitle_string_list_tag = chosen; }));
        ASSERT_NE(index, NONE) << subtitles;
        const auto *definition = static_cast<const sound_definition *>(
            try_and_get_definition(&sound_definitions, index));
        EXPECT_EQ(definition->subtitle_string_list_index, NONE);
    }
}

TEST_F(sound_definitions_test, SoundListAnswersItsEntries)
{
    const tag sound = test::write_local_tag(SOUND_GROUP_TAG, "click", 1, sound_tag_data({{}}));
    sound_list_definition list{};
    list.number_of_sounds = 3;
    list.sounds[0].sound = sound;
    // A gap inside the counted entries has to stay NONE without ending the list.
    list.sounds[1].sound = tag(NONE);
    list.sounds[2].sound = sound;
    // The entries past the count name a real sound too, so a NONE answer for them below can only
    // come from number_of_sounds.
    for (int i = 3; i < MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION; i++) list.sounds[i].sound = sound;
    byte_swap_data("sound list", &list, SOUND_LIST_DEFINITION_SIZE, 1, sound_list_definition_bs_data);
    const tag list_tag = test::write_local_tag(make_tag("soli"), "clicks", 1, test::record_bytes(&list, sizeof(list)));
    const int16_t list_index = try_definition_tag_to_index(&sound_list_definitions, list_tag, true, false);
    ASSERT_NE(list_index, NONE);

    const int16_t sound_index = subgroup_tag_to_definition_index(&sound_definitions, sound);
    ASSERT_NE(sound_index, NONE);
    EXPECT_EQ(get_sound_list_sound_index(list_index, 0), sound_index);
    EXPECT_EQ(get_sound_list_sound_index(list_index, 1), NONE);
    EXPECT_EQ(get_sound_list_sound_index(list_index, 2), sound_index);
    for (int16_t i = 3; i < MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION; i++) {
        EXPECT_EQ(get_sound_list_sound_index(list_index, i), NONE) << i;
    }
    EXPECT_EQ(get_sound_list_sound_index(NONE, 0), NONE);
    test::log_capture log;
    // 30 is outside the array, so it is refused with an assertion, whereas entries 3 and up lie
    // inside it and quietly answer NONE.
    EXPECT_EQ(get_sound_list_sound_index(list_index, 30), NONE);
    EXPECT_TRUE(log.contains("sound_index>=0 && sound_index<MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION"));
}

TEST_F(sound_definitions_test, AmbientSoundResolvesItsTwoSounds)
{
    const tag loop = test::write_local_tag(SOUND_GROUP_TAG, "rain loop", 1,
        sound_tag_data({{}}, [](sound_definition &d, int32_t) {
            // The ambient sound tag has no such volumes set by this test. The values show that the
            // parameters take them from the background sound.
            d.volume_lower_bound = 128;
            d.volume_delta = 32;
        }));
    ambient_sound_definition ambient = *get_default_ambient_sound_definition();
    ambient.sound_tags[_ambient_sound_background_sound] = loop;
    byte_swap_data("ambient sound", &ambient, AMBIENT_SOUND_DEFINITION_SIZE, 1, ambient_sound_definition_bs_data);
    const tag rain = test::write_local_tag(AMBIENT_SOUND_GROUP_TAG, "rain", 1, test::record_bytes(&ambient, 64));

    ambient_sound_parameters parameters{};
    ASSERT_TRUE(get_ambient_sound_parameters(rain, &parameters));
    // The test sets no radii, so these come with the default definition.
    EXPECT_EQ(parameters.inner_radius, 6144);
    EXPECT_EQ(parameters.outer_radius, 10240);
    EXPECT_EQ(parameters.volume_lower_bound, 128);
    EXPECT_EQ(parameters.volume_delta, 32);
    const auto *loaded = static_cast<const ambient_sound_definition *>(
        try_and_get_definition(&ambient_sound_definitions, parameters.index));
    EXPECT_EQ(loaded->sound_indexes[_ambient_sound_background_sound],
        subgroup_tag_to_definition_index(&sound_definitions, loop));
    EXPECT_EQ(loaded->sound_indexes[_ambient_sound_random_sound], NONE);

    // A set tag that names no sound fails the definition.
    ambient = *get_default_ambient_sound_definition();
    ambient.sound_tags[_ambient_sound_random_sound] = make_tag("gone");
    byte_swap_data("ambient sound", &ambient, AMBIENT_SOUND_DEFINITION_SIZE, 1, ambient_sound_definition_bs_data);
    const tag broken = test::write_local_tag(AMBIENT_SOUND_GROUP_TAG, "broken", 1, test::record_bytes(&ambient, 64));
    // Errors stay ignored until TearDown turns them back on.
    set_ignore_errors(true);
    EXPECT_FALSE(get_ambient_sound_parameters(broken, &parameters));
}

} // namespace
} // namespace vesk
