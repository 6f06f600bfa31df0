// map_start_fuzz.cpp: the demo map started as the program starts it, with some of its tags replaced by the input's:
// every kind the map start loads is loaded, post-processed and placed together with the rest of the map, a few ticks
// run (projectiles fly, local projectiles drift, the camera moves by its constants) and one frame is drawn.

#include <cstring>
#include <vector>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "shell/game_states.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

std::vector<content_tag> replaceable;

bool set_up()
{
    if (!fuzz::start_demo_shell()) return false;
    replaceable = fuzz::map_start_replaceable_tags();
    return !replaceable.empty();
}

// The input is a run of replacements, each a byte choosing the tag (modulo their number), a 16-bit big-endian
// length, then that many bytes of data (the last takes what is left). Each becomes a local tag of the chosen tag's
// name, which takes its subgroup and shadows the demo's copy until it is deleted.
std::vector<const content_tag *> replace_tags(const uint8_t *data, size_t size)
{
    std::vector<const content_tag *> replaced;
    size_t position = 0;
    while (position + 3 <= size && replaced.size() < 4) {
        const content_tag &original = replaceable[data[position] % replaceable.size()];
        size_t length = size_t((data[position + 1] << 8) | data[position + 2]);
        position += 3;
        length = std::min(length, size - position);
        if (fuzz::new_tag_holding(original.group_tag, original.name.c_str(), original.version, data + position, length)
            != NONE) {
            replaced.push_back(&original);
        }
        position += length;
    }
    return replaced;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo game folder and the shell");
    (void)ready;
    std::vector<const content_tag *> replaced = replace_tags(data, size);
    new_game_data game;
    fuzz::demo_game_data(&game);
    dispose_vesk_from_old_map();
    if (initialize_vesk_for_new_map(&game, false)) fuzz::run_started_map(24, 3, true);
    else dispose_vesk_from_old_map();
    // By subgroup: a second replacement of one tag replaced the first one's file, and its index with it.
    for (const content_tag *original : replaced) {
        int32_t tag_index = tag_file_open(original->group_tag, original->subgroup_tag);
        if (tag_index != NONE && tag_file_get_tag_file_type(tag_index) == _tag_file_type_local)
            tag_file_delete(tag_index);
    }
    fuzz::reset_errors();
    return 0;
}
