// plugin_list_fuzz.cpp: an encoded plugin list from a film, a saved game or a game description: decoded against
// the registry, and read for the plugins that are missing.

#include <cstring>

#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool opened = fuzz::require(fuzz::open_tag_system(), "the tag system");
    if (!opened || size > size_t(MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE)) return 0;
    byte buffer[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE] = {};
    memcpy(buffer, data, size);

    int16_t indexes[MAXIMUM_PLUGIN_INDEXES];
    int16_t count = 0;
    char error_text[MISSING_PLUGINS_TEXT_SIZE];
    tag_file_plugins_decode(indexes, &count, buffer, error_text);
    memcpy(buffer, data, size);
    missing_plugin_info missing[MAXIMUM_ENCODED_PLUGINS];
    tag_file_plugins_decode_missing(buffer, int32_t(size), missing, MAXIMUM_ENCODED_PLUGINS);
    fuzz::reset_errors();
    return 0;
}
