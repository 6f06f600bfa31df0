// commands_fuzz.cpp: commands from anywhere (a film's block, a peer's packet) through the incoming queue and the
// decoder of their verb, and each one's bytes through the decoder directly, held in exactly their own size.

#include <cstring>

#include "foundation/errors.h"
#include "fuzz_support.h"
#include "game/vesk_versions.h"
#include "units/commands.h"
#include "units/monster_commands.h"

using namespace vesk;

namespace {

// Every verb's decoder over a copy of exactly the command's bytes, so the sanitizer sees any read past them.
void decode_exactly(const uint8_t *data, int32_t size)
{
    byte *copy = new byte[size_t(size)];
    memcpy(copy, data, size_t(size));
    decoded_command decoded;
    decode_monster_command(reinterpret_cast<command_header *>(copy), &decoded);
    delete[] copy;
}

} // namespace

// The input: one byte choosing the rules (1300, when the order caps are 30, or the newest), then commands as films
// and packets carry them, header big-endian, back to back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        fuzz::enter_fuzz_folder();
        initialize_commands();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    current_gameplay_version = (data[0] & 1) ? GAMEPLAY_VERSION_130 : GAMEPLAY_VERSION_180;
    dispose_commands_from_old_map();
    initialize_commands_for_new_map();

    size_t position = 1;
    for (int commands = 0; commands < 256 && position + sizeof(command_header) <= size; commands++) {
        alignas(command_header) byte received[MAXIMUM_COMMAND_SIZE];
        int32_t left = int32_t(size - position < size_t(MAXIMUM_COMMAND_SIZE) ? size - position : MAXIMUM_COMMAND_SIZE);
        memcpy(received, data + position, size_t(left));
        command_header *command = reinterpret_cast<command_header *>(received);
        byte_swap_command_header_big(command);
        if (command->size >= int16_t(sizeof(command_header)) && command->size <= left) {
            decode_exactly(received, command->size);
        }
        queue_incoming_command(command, left);
        while (command_header *taken = dequeue_incoming_command(command->time < 0 ? 0 : command->time)) {
            decoded_command decoded;
            decode_monster_command(taken, &decoded);
        }
        int32_t step = command->size >= int16_t(sizeof(command_header)) ? command->size
                                                                        : int32_t(sizeof(command_header));
        position += size_t(step);
    }
    flush_incoming_queue();
    fuzz::reset_errors();
    return 0;
}
