// configuration_fuzz.cpp: "poweruser.txt" from anywhere: parsed, then every section of the system read from it.

#include <iniparser/iniparser.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/inifile.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    // As the loader hands it over: the text, a newline and a terminator.
    std::vector<char> text(data, data + size);
    text.push_back('\n');
    text.push_back(0);
    dictionary *parsed = inifile_parse_text(text.data());
    if (parsed) {
        int32_t count = 0;
        const char **list = iniparser_getstringlist(parsed, "plugins:name", &count);
        free(list);
        iniparser_freedict(parsed);
    }

    fuzz::write_input_file("preferences/poweruser.txt", data, size);
    inifile_load();
    read_ui_preferences();
    read_opengl_preferences();
    read_plugin_lookup_preferences();
    read_net_hosting_preferences();
    inifile_free();
    fuzz::reset_errors();
    return 0;
}
