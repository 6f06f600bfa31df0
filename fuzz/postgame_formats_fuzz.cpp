// postgame_formats_fuzz.cpp: texts of the game's data offered as formats, as the postgame report's texts are: each
// one the check accepts for a list of values is formatted with exactly those values, which must never read past
// them or write past the line.

#include <cstring>
#include <string>

#include "foundation/cseries.h"
#include "units/postgame_reports.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the report string whose values the text is given.
    const int16_t index = int16_t(data[0] % NUMBER_OF_SOLO_POSTGAME_STRINGS);
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, strnlen(text.c_str(), text.size()));
    const char *kinds = solo_postgame_string_conversions(index);
    if (!format_takes_exactly(text.c_str(), kinds)) return 0;

    char line[256];
    const std::string kind_list = kinds;
    if (kind_list == "") {
        slprintf(line, sizeof(line), "%s", text.c_str());
    } else if (kind_list == "d") {
        slprintf(line, sizeof(line), text.c_str(), -2147483647 - 1);
    } else if (kind_list == "dd") {
        slprintf(line, sizeof(line), text.c_str(), 12, -7);
    } else if (kind_list == "f") {
        slprintf(line, sizeof(line), text.c_str(), -1.0e300);
    } else if (kind_list == "s") {
        slprintf(line, sizeof(line), text.c_str(), "Archers");
    } else if (kind_list == "ss") {
        slprintf(line, sizeof(line), text.c_str(), "Brina", "Archer");
    } else {
        __builtin_trap(); // a report string given values no case above passes
    }
    if (strnlen(line, sizeof(line)) >= sizeof(line)) __builtin_trap();
    return 0;
}
