// film_fuzz.cpp: a film from anywhere ('reco' tags): its header and every block through the checks a reader makes
// before it uses them, then the film opened and replayed as the film check replays it: its map started and a
// bounded number of its ticks run.

#include <cstring>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

// The checks called directly: the header, then the chain of blocks from its data offset.
void check_directly(const uint8_t *data, size_t size)
{
    if (size < sizeof(recording_file_header)) return;
    recording_file_header header;
    memcpy(&header, data, sizeof(header));
    byte_swap_recording_header(&header);
    if (!recording_header_is_sound(&header, int32_t(size))) return;
    size_t position = size_t(header.data_offset);
    for (int blocks = 0; blocks < 4096 && position + sizeof(recording_block_header) <= size; ++blocks) {
        recording_block_header block;
        memcpy(&block, data + position, sizeof(block));
        byte_swap_data("block", &block, int32_t(sizeof(block)), 1, recording_block_header_codes);
        position += sizeof(block);
        if (block.size < 0 || block.size > RECORDING_BUFFER_SIZE || position + size_t(block.size) > size) return;
        // The check is given exactly the block's bytes, so the sanitizer sees any read past them.
        byte *copy = new byte[size_t(block.size)];
        memcpy(copy, data + position, size_t(block.size));
        bool sound = recording_block_commands_are_sound(&block, copy);
        delete[] copy;
        if (!sound || (block.flags & _block_header_last_flag)) return;
        position += size_t(block.size);
    }
}

// Replays the film as the film check does: its map is started and each step reads blocks as the ticks need them.
void replay(tag subgroup)
{
    new_game_data *game = &main_globals.new_game_data;
    if (!enter_replay_immediately(subgroup, game)) return;
    dispose_vesk_from_old_map();
    if (initialize_vesk_for_new_map(game, true)) fuzz::run_started_map(1200, 30, false);
    else dispose_vesk_from_old_map();
}

} // namespace

// The input is the film's data, stored at the current version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(fuzz::start_demo_shell(), "the demo game folder and the shell");
    (void)ready;
    check_directly(data, size);
    int32_t tag_index = fuzz::new_tag_holding(RECORDING_GROUP_TAG, "fuzz film", RECORDING_VERSION_NUMBER, data, size);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    replay(subgroup);
    tag_index = tag_file_open(RECORDING_GROUP_TAG, subgroup);
    if (tag_index != NONE) tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
