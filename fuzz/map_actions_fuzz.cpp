// map_actions_fuzz.cpp: a map's stored script from anywhere: imported as the mesh loader imports it; once accepted,
// its tags preloaded, every parameter read through the lookup, the linked search and each typed reader, the points
// offset, and the block exported, imported again and exported once more, which must give the same bytes.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/cseries.h"
#include "fuzz_support.h"
#include "map_actions/map_actions.h"

using namespace vesk;

namespace {

void ignore_action(int16_t)
{
}

// Every reader on one parameter's name and type, from its own action.
void read_parameter(int16_t action_index, const map_action_parameter &parameter)
{
    static byte elements[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE * 16];
    tag name = parameter.field_name;
    int16_t type = parameter.type;
    get_map_action_parameter(nullptr, action_index, 0, name, type);
    get_map_action_parameter(nullptr, action_index, _return_empty_arrays_flag, name, NONE);
    if (type >= 0 && type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES) {
        int32_t size = get_parameter_size(type, 1, false);
        get_combined_map_action_parameter(action_index, name, type, elements, int32_t(sizeof(elements)) / size);
        for (int32_t index : {-1, 0, 1, int32_t(parameter.count) - 1, int32_t(parameter.count)}) {
            byte one_byte;
            int16_t one_short;
            int32_t one_long;
            if (size == 1) get_indexed_byte_parameter(action_index, name, type, &one_byte, index);
            if (size == 2) get_indexed_short_integer_parameter(action_index, name, type, &one_short, index);
            if (size == 4) get_indexed_long_integer_parameter(action_index, name, type, &one_long, index);
            world_point2d point;
            world_rectangle2d rectangle;
            world_point3d point3d;
            rgb_color color;
            get_indexed_world_point2d_parameter(action_index, name, &point, index);
            get_indexed_world_rectangle2d_parameter(action_index, name, &rectangle, index);
            get_indexed_world_point3d_parameter(action_index, name, &point3d, index);
            get_indexed_color_parameter(action_index, name, &color, index);
        }
    }
    get_map_action_structure(action_index, name, parameter.count, elements);
    call_functions_with_actions_in_parameter(ignore_action, action_index, name);
    if (type == _parameter_action_identifier && parameter.count > 0) {
        const void *identifiers = extract_parameter_array_address(&parameter);
        if (identifiers) {
            int32_t count = parameter.count;
            memcpy(elements, identifiers, size_t(count) * 2);
            test_actions_for_success(reinterpret_cast<const int16_t *>(elements), count, true);
            test_actions_for_success(reinterpret_cast<const int16_t *>(elements), count, false);
        }
    }
}

void read_script()
{
    for (int16_t action_index = 0; action_index < get_map_action_count(); ++action_index) {
        get_map_action_name(action_index);
        find_map_action_parameter_state state;
        new_find_map_action_parameter_state(&state, action_index, 0, tag(NONE), NONE);
        for (int32_t found = 0; found < 4096 && find_next_map_action_parameter(&state, nullptr); ++found) {}
        for (int16_t n = 0; n < get_map_action_parameter_count(action_index); ++n) {
            map_action_parameter parameter;
            build_map_action_parameter(&parameter, action_index, n);
            read_parameter(action_index, parameter);
        }
    }
}

std::vector<byte> exported()
{
    int32_t count = 0, size = 0;
    byte *block = export_map_actions(&count, &size);
    if (!block) return {};
    std::vector<byte> bytes(size_t(8) + size_t(size));
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(i)] = byte(uint32_t(count) >> (24 - 8 * i));
        bytes[size_t(4 + i)] = byte(uint32_t(size) >> (24 - 8 * i));
    }
    memcpy(bytes.data() + 8, block, size_t(size));
    free(block);
    return bytes;
}

bool import(const uint8_t *data, size_t size)
{
    int32_t count = int32_t(big_endian_32(data)), buffer_size = int32_t(big_endian_32(data + 4));
    initialize_map_actions_for_new_map();
    return import_map_actions(count, buffer_size, data + 8, int32_t(size - 8), true);
}

} // namespace

// A big-endian action count, a big-endian block size, then the block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 8 || size > size_t(1) << 20) return 0;
    // A copy of its own length, so that a read past it is caught.
    std::vector<uint8_t> input(data, data + size);
    if (import(input.data(), input.size())) {
        preload_map_action_tags();
        read_script();
        offset_map_actions(int32_t(big_endian_32(input.data())), -1000);
        std::vector<byte> first = exported();
        dispose_map_actions_from_old_map();
        if (first.empty()) return 0;
        if (!import(first.data(), first.size())) __builtin_trap(); // the engine's own output is sound
        read_script();
        if (exported() != first) __builtin_trap();
    }
    dispose_map_actions_from_old_map();
    fuzz::reset_errors();
    return 0;
}
