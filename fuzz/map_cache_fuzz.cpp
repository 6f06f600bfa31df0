// map_cache_fuzz.cpp: the map cache ("tags/cache") as found on disk, registered over every source and read.

#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return 0;
    fuzz::write_input_file(std::string("tags/") + MAP_CACHE_NAME, data, size);
    tag_files_open_cache();
    fuzz::read_every_tag();
    tag_files_close();
    remove((std::string("tags/") + MAP_CACHE_NAME).c_str());
    fuzz::reset_errors();
    return 0;
}
