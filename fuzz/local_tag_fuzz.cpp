// local_tag_fuzz.cpp: a local tag file from anywhere, found by the folder scan, then opened and read.

#include <string>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"

using namespace vesk;

// The first byte picks the group folder, so that local groups with their own folders are scanned too.
static const tag FUZZ_GROUPS[] = {STRING_LIST_GROUP_TAG, PREFERENCES_GROUP_TAG, TEXT_GROUP_TAG, MESH_GROUP_TAG};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 1 || !fuzz::open_tag_system()) return 0;
    tag group = FUZZ_GROUPS[data[0] % (sizeof(FUZZ_GROUPS) / sizeof(FUZZ_GROUPS[0]))];
    const tag_group *definition = tag_group_get(group);
    std::string folder = definition && (definition->flags & _tag_group_is_local_flag) ? "" : "local/";
    std::string path = folder + tag_group_get_name(group) + "/fuzz tag";
    fuzz::write_input_file(path, data + 1, size - 1);

    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_local)) fuzz::read_every_tag();
    remove(path.c_str());
    tag_files_close();
    fuzz::reset_errors();
    return 0;
}
