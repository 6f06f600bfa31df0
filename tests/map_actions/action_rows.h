// action_rows.h: the rows of the world and unit procedures' tests, named by their four characters as the tables
// spell them.
#pragma once

#include <cstdint>

#include "content/map_action_world_writer.h"

namespace vesk::test {

inline field_tag name_tag(const char *name)
{
    return field_tag(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}
inline content_map_action_parameter integer_row(const char *name, int32_t value)
{
    return content_long_parameter(name_tag(name), _parameter_integer, {value});
}
inline content_map_action_parameter flag_row(const char *name)
{
    return content_flag_parameter(name_tag(name));
}

} // namespace vesk::test
