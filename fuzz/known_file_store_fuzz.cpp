// known_file_store_fuzz.cpp: the store of known monolithic files ("tags/plugin cache") as found on disk, read by
// the folder scan and then by opening the tag system on it.

#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return 0;
    tag_files_close();
    dispose_monolithic_file_cache();
    fuzz::write_input_file(std::string("tags/") + PLUGIN_CACHE_NAME, data, size);

    cached_monolithic_file *list[MAXIMUM_CACHED_MONOLITHIC_FILES];
    int16_t count = 0;
    refresh_monolithic_file_cache(list, &count, MAXIMUM_CACHED_MONOLITHIC_FILES);
    dispose_monolithic_file_cache();
    fuzz::write_input_file(std::string("tags/") + PLUGIN_CACHE_NAME, data, size);
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) fuzz::read_every_tag();
    tag_files_close();
    dispose_monolithic_file_cache();
    fuzz::reset_errors();
    return 0;
}
