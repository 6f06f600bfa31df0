// map_actions.cpp: the map-action records, the one buffer that holds every action's parameters, and its stored form.
//
// Every live action owns one contiguous block of the parameter buffer; the blocks of all live actions tile the first
// parameter_buffer_size bytes without gap or overlap, in no particular order. Resizing an action's block always
// moves it to the end of the used area and closes the hole it leaves, so the tiling holds after every operation and
// only the used part is ever copied. A map's stored block is refused whole unless it is such a tiling, because the
// resize relies on it; checking it before anything is swapped or copied means a refused map leaves nothing behind.
// Identifiers 0xFFFF and 0xFFFE are never handed out: as internal command identifiers they read as -1 and -2, which
// name a player's order and no order (see monster commands).

#include "map_actions/map_actions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/spatial_groups.h"
#include "sound/sound_definitions.h"
#include "world/mesh.h"
#include "world/projectile_definitions.h"

namespace vesk {

// The table's record size equals that of a stored action, which lets the export copy the table's
// data straight into the stored block.
datum_globals map_actions = claim_datum_table(_datum_table_map_action, MAP_ACTION_SIZE, 0);

namespace {

constexpr byte_swap_code byte_byte_swap_data[] = {_begin_bs_array, 1, 1, _end_bs_array};
constexpr byte_swap_code short_byte_swap_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
constexpr byte_swap_code long_byte_swap_data[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
constexpr byte_swap_code world_point2d_byte_swap_data[] = {_begin_bs_array, 1, _4byte, _4byte, _end_bs_array};
constexpr byte_swap_code world_rectangle2d_byte_swap_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte,
    _end_bs_array};
constexpr byte_swap_code world_point3d_byte_swap_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _end_bs_array};

// The table is indexed by parameter type, so the order of the rows is part of the stored form:
// moving a row would change how existing parameters are measured and swapped. The sizes are for
// one element, before alignment.
constexpr parameter_definition parameter_definitions[NUMBER_OF_MAP_ACTION_PARAMETER_TYPES] = {
    {1, byte_byte_swap_data},               // flag
    {1, byte_byte_swap_data},               // character
    {2, short_byte_swap_data},              // monster identifier
    {2, short_byte_swap_data},              // action identifier
    {2, short_byte_swap_data},              // angle
    {4, long_byte_swap_data},               // integer
    {4, long_byte_swap_data},               // world distance
    {4, long_byte_swap_data},               // field name
    {4, long_byte_swap_data},               // fixed
    {4, long_byte_swap_data},               // projectile group tag
    {4, long_byte_swap_data},               // string list tag
    {4, long_byte_swap_data},               // sound tag
    {4, long_byte_swap_data},               // projectile tag
    {8, world_point2d_byte_swap_data},      // world point2d
    {16, world_rectangle2d_byte_swap_data}, // world rectangle2d
    {2, short_byte_swap_data},              // object identifier
    {2, short_byte_swap_data},              // model identifier
    {2, short_byte_swap_data},              // sound source identifier
    {12, world_point3d_byte_swap_data},     // world point3d
    {2, short_byte_swap_data},              // local projectile group identifier
    {2, short_byte_swap_data},              // model animation identifier
};

// Compares each row's declared size with the size its byte-swap codes walk over. The assertion
// below makes a disagreement a build error; otherwise a swap could step by a different stride than
// the one used to lay the elements out.
constexpr bool element_tables_measure()
{
    for (const parameter_definition &definition : parameter_definitions) {
        byte_swap_walk walk = byte_swap_array(nullptr, nullptr, definition.byte_swap_data, 8);
        if (!walk.valid || walk.size != definition.size) return false;
    }
    return true;
}
static_assert(element_tables_measure());

// What a map's actions keep besides their table; the map part is cleared whole at every map start.
struct map_action_map_state {
    map_action_engine_state engine;
    // Bytes in use from the start of the parameter buffer. A resize appends here, and both the
    // export and the point shift stop here.
    int32_t parameter_buffer_size;
    // A change counter. It goes up when actions or parameters change, so that a cached parameter
    // lookup can tell its answer is out of date.
    int32_t map_actions_state;
};

struct map_action_globals_data {
    // True only from a completed map start until that map is disposed. The globals themselves
    // outlive maps, so a non-null pointer alone does not mean there is a parameter buffer.
    boolean initialized;
    int32_t maximum_parameter_buffer_size;
    byte *parameter_buffer;
    map_action_map_state map;
    char name[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE + 1]; // get_map_action_name's answer
    byte aside[INT16_MAX];                             // a block while the resize moves it
    uint32_t seen_identifiers[65536 / 32];             // the import's check for identifiers given twice
};

map_action_globals_data *map_action_globals = nullptr;

// Rounds up to a whole multiple of the alignment by integer division. With an alignment of 4, for
// example, 5 bytes give (5 + 3) / 4 * 4 = 8, while 8 stays 8 and 0 stays 0.
constexpr int32_t align_parameter(int32_t bytes)
{
    return (bytes + PARAMETER_ALIGNMENT - 1) / PARAMETER_ALIGNMENT * PARAMETER_ALIGNMENT;
}

constexpr bool identifier_is_reserved(int16_t identifier)
{
    return identifier == int16_t(0xFFFF) || identifier == int16_t(0xFFFE);
}

// Must run before the table hands out an identifier. It loops because the successor of one
// reserved identifier can be the other.
void skip_reserved_identifiers()
{
    while (identifier_is_reserved(map_actions.next_identifier))
        map_actions.next_identifier = next_datum_identifier(map_actions.next_identifier);
}

bool buffer_ready()
{
    return map_action_globals && map_action_globals->initialized;
}

bool assert_initialized()
{
    return VESK_CHECK(_assertion_plain, buffer_ready(), "map_action_globals->initialized", nullptr);
}

// Gives null for a free slot or when the table's count is NONE. The record pointer survives a
// parameter resize, because a resize moves bytes in the parameter buffer and not the records; only
// the offsets inside the records change.
map_action *action_record(int16_t action_index)
{
    if (map_actions.count == NONE) return nullptr;
    return static_cast<map_action *>(try_and_get_datum(&map_actions, action_index));
}

// The address holds only until the next resize of any action, since closing one action's hole also
// shifts the blocks behind it. Callers fetch it again after a resize.
byte *action_block(const map_action *action)
{
    return map_action_globals->parameter_buffer + action->parameters_offset;
}

// A parameter's whole extent; a parameter of no elements is its header alone, whatever its type.
int32_t parameter_extent(const map_action_parameter_header *header)
{
    // An unknown type counts as a bare header too, so the walk still advances by at least a header
    // and cannot stall. The largest product is 32767 elements of 16 bytes, 524272, which fits in
    // 32 bits.
    if (header->count <= 0 || header->type < 0 || header->type >= NUMBER_OF_MAP_ACTION_PARAMETER_TYPES)
        return MAP_ACTION_PARAMETER_HEADER_SIZE;
    return MAP_ACTION_PARAMETER_HEADER_SIZE + align_parameter(header->count * parameter_definitions[header->type].size);
}

// Parameters have no index of their own, so this adds up the extents of those before the wanted
// one, and the cost grows with the position. The position is not checked here: callers must know
// it is within the action's parameter count.
map_action_parameter_header *header_at(const map_action *action, int16_t parameter_index)
{
    byte *block = action_block(action);
    int32_t offset = 0;
    for (int16_t i = 0; i < parameter_index; ++i)
        offset += parameter_extent(reinterpret_cast<map_action_parameter_header *>(block + offset));
    return reinterpret_cast<map_action_parameter_header *>(block + offset);
}

// The header a handle names, null for a stale handle (its action gone or its position past the action's end).
map_action_parameter_header *handle_header(const map_action_parameter *parameter)
{
    if (!buffer_ready()) return nullptr;
    map_action *action = action_record(parameter->action_index);
    if (!vassert_true(action, "parameter handle of free action #%d", (int)parameter->action_index)) return nullptr;
    if (!vassert_true(parameter->parameter_index>=0 && parameter->parameter_index<action->parameter_count,
            "parameter handle #%d past the #%d parameters of action #%d", (int)parameter->parameter_index,
            (int)action->parameter_count, (int)parameter->action_index)) {
        return nullptr;
    }
    map_action_parameter_header *header = header_at(action, parameter->parameter_index);
    vesk_assert(parameter->type==header->type);
    vesk_assert(parameter->field_name==header->field_name);
    vesk_assert(parameter->count==header->count);
    return header;
}

// Copies the header into the handle. It has to be repeated after a change to name, type or count,
// or the next use of the handle fails the comparisons in handle_header.
void fill_handle(map_action_parameter *parameter, const map_action_parameter_header *header, int16_t action_index,
    int16_t parameter_index)
{
    parameter->field_name = header->field_name;
    parameter->type = header->type;
    parameter->count = header->count;
    parameter->action_index = action_index;
    parameter->parameter_index = parameter_index;
}

void changed()
{
    map_action_globals->map.map_actions_state += 1;
}

// ---- the stored form

// One stored field, in the byte order the block is in.
struct stored_block {
    const byte *data;
    bool big_endian;

    // Copies the bytes out instead of casting the address, because a stored field need not be
    // aligned for its type. Offsets are 64-bit to match the checks that compute them.
    int16_t read16(int64_t offset) const
    {
        uint16_t value;
        memcpy(&value, data + offset, 2);
        return int16_t(big_endian ? __builtin_bswap16(value) : value);
    }
    int32_t read32(int64_t offset) const
    {
        uint32_t value;
        memcpy(&value, data + offset, 4);
        return int32_t(big_endian ? __builtin_bswap32(value) : value);
    }
};

// Logs the reason and returns false, so that a check can report and refuse in one statement. An
// index of NONE means the fault belongs to the block as a whole and not to one action.
bool refuse_stored_action(int32_t index, const char *check)
{
    if (index == NONE) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "stored map actions: %s", check);
    } else {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "stored map action #%d: %s", (int)index, check);
    }
    return false;
}

struct stored_extent {
    int64_t offset, size;
};

// Whether a stored block of count records and its parameter area is one the operations could have left: every
// count, offset and size inside what it points into, the live blocks tiling the area, and each block walking to
// its end in exactly its parameters. Everything in 64 bits, before anything is swapped or copied.
bool stored_map_actions_are_sound(int32_t count, int32_t buffer_size, const stored_block &block, int32_t available)
{
    // This comes first because the count sizes everything after it: the records' length and the
    // fixed array of extents below.
    if (count < 0 || count > MAXIMUM_MAP_ACTIONS_PER_MAP)
        return refuse_stored_action(NONE, "the action count is not in [0,1024]");
    int64_t records_size = int64_t(count) * MAP_ACTION_SIZE;
    // Also refuses a negative buffer size, since the records' size is never below 0.
    if (int64_t(buffer_size) < records_size) return refuse_stored_action(NONE, "the block is shorter than its records");
    if (int64_t(buffer_size) > int64_t(available))
        return refuse_stored_action(NONE, "the block runs past the mesh data");
    int64_t area = int64_t(buffer_size) - records_size;
    // Keeps the used size strictly below the buffer's size, the same limit the resize applies.
    if (area >= PARAMETER_BUFFER_SIZE) return refuse_stored_action(NONE, "the parameters fill the buffer");
    const stored_block parameters = {block.data + records_size, block.big_endian};

    // Collects only blocks that hold bytes. An empty block covers nothing, so it takes no part in
    // the tiling and needs only an offset that lies within the area.
    stored_extent blocks[MAXIMUM_MAP_ACTIONS_PER_MAP];
    int32_t block_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        int64_t record = int64_t(i) * MAP_ACTION_SIZE;
        int16_t identifier = block.read16(record + offsetof(map_action, identifier));
        int64_t parameter_count = block.read16(record + offsetof(map_action, parameter_count));
        int64_t size = block.read16(record + offsetof(map_action, parameters_size));
        int64_t offset = block.read32(record + offsetof(map_action, parameters_offset));
        if (parameter_count < 0) return refuse_stored_action(i, "its parameter count is negative");
        if (size < 0) return refuse_stored_action(i, "its parameters size is negative");
        if (offset < 0 || offset + size > area) return refuse_stored_action(i, "its parameters lie outside the area");
        // Identifier 0 marks a free slot. A free slot owning bytes would leave a hole in the
        // tiling once the slot is deleted after the import.
        if (identifier == 0 && (parameter_count != 0 || size != 0))
            return refuse_stored_action(i, "a free action has parameters");
        if (size > 0) blocks[block_count++] = {offset, size};

        int64_t position = 0, walked = 0;
        // Position cannot pass size, because each extent is checked before it is added. The loop
        // therefore ends exactly at the block's end or refuses the map.
        while (position < size) {
            if (position + MAP_ACTION_PARAMETER_HEADER_SIZE > size)
                return refuse_stored_action(i, "a parameter header runs past its block");
            int16_t type = parameters.read16(offset + position + offsetof(map_action_parameter_header, type));
            int16_t elements = parameters.read16(offset + position + offsetof(map_action_parameter_header, count));
            if (elements < 0) return refuse_stored_action(i, "a parameter count is negative");
            int64_t extent = MAP_ACTION_PARAMETER_HEADER_SIZE;
            // The type matters only when there are elements, in agreement with parameter_extent,
            // which measures an empty parameter as a bare header whatever its type says.
            if (elements > 0) {
                // The unsigned cast folds the negative types into the same comparison: -1 becomes
                // 65535, which is past the table.
                if (uint16_t(type) >= NUMBER_OF_MAP_ACTION_PARAMETER_TYPES) {
                    error_message(_error_data_corrupted, __FILE__, __LINE__,
                        "invalid map action parameter type #%d is not in (#%d, #%d)", (int)type, 0,
                        NUMBER_OF_MAP_ACTION_PARAMETER_TYPES - 1);
                    return false;
                }
                extent += align_parameter(elements * parameter_definitions[type].size);
            }
            if (position + extent > size) return refuse_stored_action(i, "a parameter runs past its block");
            position += extent;
            walked += 1;
        }
        if (walked != parameter_count) return refuse_stored_action(i, "its parameters do not add up to its count");
    }

    // Sorted by offset, tiling becomes a single pass: each block must begin where the one before
    // it ended. Blocks (24,8), (0,16) and (16,8) sort to offsets 0, 16 and 24, the running end
    // goes 16, 24, 32, and the area must then be exactly 32 bytes.
    std::sort(blocks, blocks + block_count,
        [](const stored_extent &a, const stored_extent &b) { return a.offset < b.offset; });
    int64_t end = 0;
    for (int32_t i = 0; i < block_count; ++i) {
        if (blocks[i].offset != end) {
            return refuse_stored_action(NONE,
                blocks[i].offset > end ? "a gap lies between parameter blocks" : "parameter blocks overlap");
        }
        end += blocks[i].size;
    }
    if (end != area) return refuse_stored_action(NONE, "the parameter blocks do not fill the area");
    return true;
}

// Walks a block's parameters in place: each one's elements and header between host and big-endian order. to_big
// says which order the block is in now, so that the walk reads counts and types before or after swapping.
void byte_swap_parameters(byte *parameters, int32_t size, bool to_big_endian)
{
    int32_t position = 0;
    while (position + MAP_ACTION_PARAMETER_HEADER_SIZE <= size) {
        auto *header = reinterpret_cast<map_action_parameter_header *>(parameters + position);
        // Coming from big-endian, the header has to be swapped before its count and type are read.
        // Going to big-endian it is swapped last, after the extent is taken and the elements are
        // done, because it is unreadable to the host from then on.
        if (!to_big_endian)
            byte_swap_data("map action parameter header", header, MAP_ACTION_PARAMETER_HEADER_SIZE, 1,
                map_action_parameter_header_byte_swap_data);
        int32_t extent = parameter_extent(header);
        if (header->count > 0) {
            const parameter_definition &definition = parameter_definitions[header->type];
            byte_swap_data("map action parameter", header + 1, definition.size, header->count,
                definition.byte_swap_data);
        }
        if (to_big_endian)
            byte_swap_data("map action parameter header", header, MAP_ACTION_PARAMETER_HEADER_SIZE, 1,
                map_action_parameter_header_byte_swap_data);
        position += extent;
    }
}

// Without a mesh the bound is below 0, and every point goes to 0.
world_distance clamp_to_mesh(world_distance coordinate, world_distance delta, world_distance maximum)
{
    int64_t moved = std::min<int64_t>(int64_t(coordinate) + delta, maximum);
    return world_distance(std::max<int64_t>(moved, 0));
}

} // namespace

// Checks the type before indexing and gives null for one outside the table. Callers use it as
// their test for a valid type, then index the table directly.
const parameter_definition *get_parameter_definition(int16_t type)
{
    if (!vassert_true(type>=0 && type<NUMBER_OF_MAP_ACTION_PARAMETER_TYPES, "#%d is not a parameter type", (int)type))
        return nullptr;
    return &parameter_definitions[type];
}

// ---- life cycle

void initialize_map_actions()
{
    // These three run on each call, ahead of the test that makes the allocation below happen only
    // once.
    initialize_action_procs();
    initialize_spatial_groups();
    initialize_attack_ai();
    if (map_action_globals) return;
    map_action_globals = static_cast<map_action_globals_data *>(calloc(1, sizeof(map_action_globals_data)));
    if (!map_action_globals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for map_action_globals",
            (int)sizeof(map_action_globals_data));
        return;
    }
    initialize_data(&map_actions);
    // No map is running yet: the functions that need a parameter buffer refuse until
    // initialize_map_actions_for_new_map has finished.
    map_action_globals->initialized = false;
}

void initialize_map_actions_for_new_map()
{
    // Tools and tests start maps without the program's start-up.
    if (!map_action_globals) initialize_map_actions();
    // Still null when the allocation failed. Without globals there is nothing to start, and the
    // system stays uninitialized.
    if (!map_action_globals) return;
    vesk_assert(!map_action_globals->initialized);
    // Does nothing when the last map was disposed properly. Otherwise it frees that map's buffer
    // before the pointer is overwritten below.
    dispose_map_actions_from_old_map();

    map_action_globals->parameter_buffer = static_cast<byte *>(calloc(1, size_t(PARAMETER_BUFFER_SIZE)));
    if (!map_action_globals->parameter_buffer) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for parameter buffer",
            (int)PARAMETER_BUFFER_SIZE);
        return;
    }
    // The table and the used size are cleared together, because the offsets in the records only
    // make sense against that size. With both empty the tiling holds trivially.
    initialize_data_for_new_map(&map_actions);
    memset(&map_action_globals->map, 0, sizeof(map_action_globals->map));
    map_action_globals->maximum_parameter_buffer_size = PARAMETER_BUFFER_SIZE;
    // Game time and the change counter start again at 0, so a cached lookup of the last map could match.
    reset_map_action_parameter_cache();
    initialize_spatial_groups_for_new_map();
    initialize_attack_ai_for_new_map();
    // Set last, so a start that gave up because the buffer could not be allocated leaves the map
    // without actions instead of with a null buffer in use.
    map_action_globals->initialized = true;
}

// Can be called again without effect, because it returns at once when no map is running. Pointers
// into the parameter buffer, and handles to its parameters, end here.
void dispose_map_actions_from_old_map()
{
    if (!buffer_ready()) return;
    free(map_action_globals->parameter_buffer);
    map_action_globals->parameter_buffer = nullptr;
    dispose_data_from_old_map(&map_actions);
    map_action_globals->initialized = false;
}

bool map_actions_initialized()
{
    return buffer_ready();
}

// Needs only the globals, not a running map. The state it points to is zeroed at the next map
// start, while the pointer itself stays valid.
map_action_engine_state *get_map_action_engine_state()
{
    return map_action_globals ? &map_action_globals->map.engine : nullptr;
}

// Callers compare this value with one they saw earlier to learn whether actions changed. It
// restarts at 0 with each map, so values from different maps must not be compared.
int32_t get_map_actions_state()
{
    return buffer_ready() ? map_action_globals->map.map_actions_state : 0;
}

// ---- the stored form

bool import_map_actions(int32_t count, int32_t buffer_size, const byte *data, int32_t available, boolean byte_swap)
{
    if (!buffer_ready()) {
        // A map without actions loads where the engine is not started (tools and tests that load meshes alone).
        if (count == 0 && buffer_size == 0) return true;
        return assert_initialized();
    }
    // Imports only into an empty map. The stored offsets count from the start of the buffer and
    // stored record n must land in slot n; neither would hold with actions already present.
    if (!vesk_assert_true(map_actions.total_count==0 && map_action_globals->map.parameter_buffer_size==0)) return false;
    if (buffer_size > 0 && !data) return refuse_stored_action(NONE, "the block is missing");
    const stored_block block = {data, byte_swap != 0};
    // The last point at which a map is refused. From here on the buffer and the table are written,
    // and nothing below undoes that.
    if (!stored_map_actions_are_sound(count, buffer_size, block, available)) return false;

    int32_t area = buffer_size - count * MAP_ACTION_SIZE;
    byte *buffer = map_action_globals->parameter_buffer;
    // The whole area is copied still in its stored order; the loop below then swaps it block by
    // block, led by the records. The offsets need no adjusting because they count from the start
    // of the area.
    if (area > 0) memcpy(buffer, data + count * MAP_ACTION_SIZE, size_t(area));

    for (int32_t i = 0; i < count; ++i) {
        map_action record;
        memcpy(&record, data + i * MAP_ACTION_SIZE, MAP_ACTION_SIZE);
        // The record must be in host order before the next step, which reads its offset and size
        // to find the parameters to swap.
        if (byte_swap) byte_swap_data("map action", &record, MAP_ACTION_SIZE, 1, map_action_byte_swap_data);
        if (byte_swap && record.parameters_size > 0)
            byte_swap_parameters(buffer + record.parameters_offset, record.parameters_size, false);
        // Keeps the table's next identifier off the reserved values before import_data runs.
        skip_reserved_identifiers();
        import_data(&map_actions, &record, 1);
        // Until it is freed a stored free slot holds an identifier no record keeps, so that none is taken from a
        // record stored after it.
        if (record.identifier == 0) action_record(int16_t(i))->identifier = int16_t(0xFFFF);
    }
    // A stored free slot stays free; it is freed only now, so that stored record n has slot n.
    for (int32_t i = 0; i < count; ++i) {
        // Reads the stored identifier again, because the live one was overwritten with a
        // placeholder above. It is the record's first field, so the record's own offset is enough,
        // and 0 reads the same in either byte order.
        if (stored_block{data, byte_swap != 0}.read16(int64_t(i) * MAP_ACTION_SIZE) == 0) delete_datum(&map_actions, i);
    }
    // A reserved identifier, or one a record was given while the free slots were still taken, is treated as a
    // duplicate: the record gets the next identifier no live action has.
    uint32_t *seen = map_action_globals->seen_identifiers;
    // One bit for each 16-bit identifier: the upper 11 bits pick the word and the lower 5 the bit.
    // Identifier 70 is bit 6 of word 2, and -3, read as 65533, is bit 29 of word 2047.
    memset(seen, 0, sizeof(map_action_globals->seen_identifiers));
    auto was_seen = [seen](int16_t identifier) { return (seen[uint16_t(identifier) >> 5] >> (identifier & 31)) & 1; };
    for (int16_t i = 0; i < map_actions.count; ++i) {
        map_action *action = action_record(i);
        if (!action) continue;
        // The first action in slot order keeps a shared identifier and later ones are renumbered.
        // A candidate must be neither already seen nor held by a later slot not yet visited, or
        // the renumbering would itself create a duplicate. An unsuitable candidate is dropped and
        // the loop tries the next.
        while (identifier_is_reserved(action->identifier) || was_seen(action->identifier)) {
            skip_reserved_identifiers();
            int16_t identifier = map_actions.next_identifier;
            map_actions.next_identifier = next_datum_identifier(identifier);
            if (!was_seen(identifier) && action_identifier_to_action_index(identifier) == NONE)
                action->identifier = identifier;
        }
        seen[uint16_t(action->identifier) >> 5] |= 1u << (action->identifier & 31);
    }
    // Recorded only after the actions are in place; resizes append at this offset.
    map_action_globals->map.parameter_buffer_size = area;
    vesk_assert(map_action_globals->map.parameter_buffer_size<PARAMETER_BUFFER_SIZE);
    changed();
    return true;
}

// Replaces the tags in sound, projectile and projectile group parameters with definition indexes,
// in place. Both are 4 bytes, so no block changes size. It should run once for an import: a second
// pass would look the indexes up as though they were tags.
void preload_map_action_tags()
{
    if (!buffer_ready()) return;
    for (int16_t action_index = 0; action_index < map_actions.count; ++action_index) {
        map_action *action = action_record(action_index);
        if (!action) continue;
        for (int16_t n = 0; n < action->parameter_count; ++n) {
            map_action_parameter_header *header = header_at(action, n);
            definition_globals *definitions = nullptr;
            switch (header->type) {
            case _parameter_projectile_group_tag: definitions = &projectile_group_definitions; break;
            case _parameter_sound_tag: definitions = &sound_definitions; break;
            case _parameter_projectile_tag: definitions = &projectile_definitions; break;
            // String lists have no definitions to look in here, so definitions stays null and each
            // element becomes NONE. The default case continues the loop over parameters, which
            // leaves other types untouched.
            case _parameter_string_list_tag: break;
            default: continue;
            }
            byte *elements = reinterpret_cast<byte *>(header + 1);
            for (int16_t k = 0; k < header->count; ++k) {
                int32_t value;
                memcpy(&value, elements + k * 4, 4);
                value = definitions ? try_definition_tag_to_index(definitions, tag(value), true, false) : NONE;
                memcpy(elements + k * 4, &value, 4);
            }
        }
    }
}

// Builds one allocated block, the records first and the parameter area after them, both
// big-endian. The caller owns the block and releases it with free. Null with both sizes at 0 means
// no map is running or the allocation failed.
byte *export_map_actions(int32_t *map_action_count, int32_t *map_action_buffer_size)
{
    *map_action_count = 0;
    *map_action_buffer_size = 0;
    if (!buffer_ready()) return nullptr;
    int32_t used = map_action_globals->map.parameter_buffer_size;
    int32_t count = map_actions.total_count;
    size_t size = size_t(count) * MAP_ACTION_SIZE + size_t(used);
    // Asks for at least one byte, because malloc may answer a request for 0 bytes with null and
    // that would look like a failure here.
    byte *block = static_cast<byte *>(malloc(size ? size : 1));
    if (!block) return nullptr;

    // Done after the allocation, so a failed export leaves the table as it was. Slots may change
    // here, so an action index held from before should be looked up again by identifier.
    compress_data(&map_actions);
    count = map_actions.count;
    memcpy(block, map_actions.data, size_t(count) * MAP_ACTION_SIZE);
    if (used > 0) memcpy(block + count * MAP_ACTION_SIZE, map_action_globals->parameter_buffer, size_t(used));
    // The copies are converted, so the live buffer stays in host order throughout.
    byte *parameters = block + count * MAP_ACTION_SIZE;
    for (int32_t i = 0; i < count; ++i) {
        auto *record = reinterpret_cast<map_action *>(block + i * MAP_ACTION_SIZE);
        byte_swap_parameters(parameters + record->parameters_offset, record->parameters_size, true);
    }
    // The records are swapped last because the loop above still needs their offsets and sizes in
    // host order.
    byte_swap_data("map action", block, MAP_ACTION_SIZE, count, map_action_byte_swap_data);
    *map_action_count = count;
    *map_action_buffer_size = int32_t(size);
    return block;
}

void offset_map_actions(world_distance dx, world_distance dy)
{
    if (!buffer_ready()) return;
    // The highest coordinate allowed is one unit below the start of the last cell. For a mesh 10
    // wide that is 10 * WORLD_ONE - (WORLD_ONE + 1), or 9 * WORLD_ONE - 1.
    world_distance maximum_x = mesh_globals.mesh_width * WORLD_ONE - (WORLD_ONE + 1);
    world_distance maximum_y = mesh_globals.mesh_height * WORLD_ONE - (WORLD_ONE + 1);
    byte *buffer = map_action_globals->parameter_buffer;
    int32_t used = map_action_globals->map.parameter_buffer_size;
    // Walks the used area from end to end without looking at the actions. This works because the
    // blocks tile it: the end of one block's last parameter is the start of another block's first
    // header.
    for (int32_t position = 0; position + MAP_ACTION_PARAMETER_HEADER_SIZE <= used;) {
        auto *header = reinterpret_cast<map_action_parameter_header *>(buffer + position);
        if (!vesk_assert_true(header->count>=0)) return;
        if (header->type == _parameter_world_point2d) {
            byte *elements = reinterpret_cast<byte *>(header + 1);
            for (int16_t k = 0; k < header->count; ++k) {
                world_point2d point;
                memcpy(&point, elements + k * 8, 8);
                point.x = clamp_to_mesh(point.x, dx, maximum_x);
                point.y = clamp_to_mesh(point.y, dy, maximum_y);
                memcpy(elements + k * 8, &point, 8);
            }
        }
        position += parameter_extent(header);
    }
}

int32_t get_map_action_parameter_buffer_size()
{
    return buffer_ready() ? map_action_globals->map.parameter_buffer_size : 0;
}

const byte *get_map_action_parameter_buffer()
{
    return buffer_ready() ? map_action_globals->parameter_buffer : nullptr;
}

// ---- actions

int16_t new_map_action(int16_t parent_action_index)
{
    if (!buffer_ready()) return NONE;
    skip_reserved_identifiers();
    int32_t index = new_datum(&map_actions);
    if (index == NONE) return NONE;
    auto action_index = int16_t(index);
    map_action *action = action_record(action_index);
    action->tag = tag(NONE);
    action->parameter_count = 0;
    action->parameters_size = 0;
    // An empty block sits at the end of the used area, so it lies within the tiling and can grow
    // there without moving anything else.
    action->parameters_offset = map_action_globals->map.parameter_buffer_size;

    if (parent_action_index != NONE) {
        const map_action *parent = action_record(parent_action_index);
        if (parent && adjust_map_action_parameters_size(action_index, parent->parameters_size)) {
            parent = action_record(parent_action_index);
            memcpy(action_block(action), action_block(parent), size_t(parent->parameters_size));
            // Takes over all of the parent's fields except two. The identifier has to stay unique,
            // and the offset has to name the child's own block: sharing the parent's would make
            // two actions claim the same bytes.
            map_action copy = *parent;
            copy.identifier = action->identifier;
            copy.parameters_offset = action->parameters_offset;
            *action = copy;
        }
    }
    changed();
    return action_index;
}

void delete_map_action(int16_t action_index)
{
    if (!buffer_ready() || !vassert_true(action_record(action_index), "deleting free action #%d", (int)action_index))
        return;
    map_action_debug(action_index, "deleted");
    // Must come before the slot is freed. The resize needs a live record, and without it the
    // action's bytes would stay in the buffer as a gap that nothing owns.
    adjust_map_action_parameters_size(action_index, 0);
    delete_datum(&map_actions, action_index);
    changed();
}

// Searches the slots one by one. The argument is cut to 16 bits, so 65533 and -3 find the same
// action. Identifier 0 is rejected at once, because it marks free slots and would otherwise match
// the first of them.
int16_t action_identifier_to_action_index(int32_t action_identifier)
{
    auto identifier = int16_t(action_identifier);
    if (identifier == 0 || map_actions.count == NONE) return NONE;
    for (int16_t index = 0; index < map_actions.count; ++index) {
        const auto *action = reinterpret_cast<const map_action *>(map_actions.data + index * map_actions.size);
        if (action->identifier == identifier) return index;
    }
    return NONE;
}

map_action *get_map_action_by_identifier(int32_t action_identifier)
{
    int16_t index = action_identifier_to_action_index(action_identifier);
    return index == NONE ? nullptr : action_record(index);
}

map_action *get_map_action(int16_t action_index)
{
    map_action *action = action_record(action_index);
    vassert(action, "action #%d is free", (int)action_index);
    return action;
}

// The bound for a loop over action indexes, not the number of live actions: free slots can lie
// below it, so each record still has to be checked.
int16_t get_map_action_count()
{
    return map_actions.count == NONE ? int16_t(0) : map_actions.count;
}

action_tag get_map_action_tag(int16_t action_index)
{
    const map_action *action = action_record(action_index);
    return action ? action->tag : tag(NONE);
}

void set_map_action_tag(int16_t action_index, action_tag tag)
{
    if (map_action *action = action_record(action_index)) action->tag = tag;
}

int16_t get_map_action_identifier(int16_t action_index)
{
    const map_action *action = action_record(action_index);
    return action ? action->identifier : int16_t(0);
}

void set_map_action_trigger_time(int16_t action_index, int32_t trigger_time_lower_bound, int32_t trigger_time_delta)
{
    if (map_action *action = action_record(action_index)) {
        action->trigger_time_lower_bound = trigger_time_lower_bound;
        action->trigger_time_delta = trigger_time_delta;
    }
}

// Replaces an existing name, since the parameter is set as unique. The text is cut so that header,
// characters and NUL together stay within the maximum parameters size.
void set_map_action_name(int16_t action_index, const char *name)
{
    int32_t length = mstrnlen(name, MAXIMUM_MAP_ACTION_PARAMETERS_SIZE - MAP_ACTION_PARAMETER_HEADER_SIZE - 1);
    char stored[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
    memcpy(stored, name, size_t(length));
    stored[length] = 0;
    set_unique_map_action_parameter(action_index, NAME_FIELD_NAME, _parameter_character, int16_t(length + 1), stored);
}

// A name stored without its NUL ends at its parameter's last character.
const char *get_map_action_name(int16_t action_index)
{
    static const char unnamed[] = "<unnamed action>";
    if (!buffer_ready() || !action_record(action_index)) return unnamed;
    find_map_action_parameter_state state;
    new_find_map_action_parameter_state(&state, action_index, _dont_resolve_links_flag, NAME_FIELD_NAME,
        _parameter_character);
    map_action_parameter parameter;
    if (!find_next_map_action_parameter(&state, &parameter)) return unnamed;
    const char *characters = static_cast<const char *>(extract_parameter_array_address(&parameter));
    if (!characters) return unnamed;
    int32_t length = mstrnlen(characters, parameter.count);
    memcpy(map_action_globals->name, characters, size_t(length));
    map_action_globals->name[length] = 0;
    return map_action_globals->name;
}

int16_t get_map_action_parameter_count(int16_t action_index)
{
    const map_action *action = action_record(action_index);
    return action ? action->parameter_count : int16_t(0);
}

// ---- parameters

int16_t build_map_action_parameter(map_action_parameter *parameter, int16_t action_index, int16_t parameter_index)
{
    const map_action_parameter_header *header = get_map_action_parameter_header(action_index, parameter_index);
    if (!header) {
        *parameter = {tag(NONE), NONE, 0, action_index, parameter_index};
        return 0;
    }
    fill_handle(parameter, header, action_index, parameter_index);
    return header->count;
}

// The header lies inside the parameter buffer, so the pointer goes stale with the next resize,
// including one of another action. Keep a handle across such calls instead.
map_action_parameter_header *get_map_action_parameter_header(int16_t action_index, int16_t parameter_index)
{
    if (!buffer_ready()) return nullptr;
    const map_action *action = action_record(action_index);
    if (!action || !vesk_assert_true(parameter_index>=0 && parameter_index<action->parameter_count)) return nullptr;
    return header_at(action, parameter_index);
}

// Gives the address of the elements, which directly follow the header. For an empty parameter that
// is the start of the next header or the end of the block, so the count must be checked before
// reading.
void *extract_parameter_array_address(const map_action_parameter *parameter)
{
    map_action_parameter_header *header = handle_header(parameter);
    return header ? header + 1 : nullptr;
}

int32_t get_parameter_size(int16_t type, int32_t count, boolean align)
{
    const parameter_definition *definition = get_parameter_definition(type);
    if (!definition) return 0;
    int32_t size = count * definition->size;
    return align ? align_parameter(size) : size;
}

// Moves the action's block to the end of the used area at its new size. Contents are kept up to
// the smaller of the two sizes and new bytes are zero. With blocks A at 0, B at 16 and C at 40, 48
// bytes used, growing B from 24 to 32 puts C at 16 and B at 24, with 56 bytes used.
bool adjust_map_action_parameters_size(int16_t action_index, int32_t new_parameters_size)
{
    if (!assert_initialized()) return false;
    vassert(new_parameters_size>=0 && new_parameters_size<=MAXIMUM_MAP_ACTION_PARAMETERS_SIZE,
        "#%d is an invalid parameter size in [#0,#%d]", (int)new_parameters_size,
        (int)MAXIMUM_MAP_ACTION_PARAMETERS_SIZE);
    map_action *action = action_record(action_index);
    // The stored size is 16 bits: a larger block could not be described.
    if (!action || new_parameters_size < 0 || new_parameters_size > INT16_MAX) return false;

    int32_t used = map_action_globals->map.parameter_buffer_size;
    int32_t old_size = action->parameters_size;
    // The old block still counts: it is moved, not freed, before the new one is laid out.
    if (used + new_parameters_size >= PARAMETER_BUFFER_SIZE) {
        map_action_debug(action_index, "adjust parameters #%d==>#%d failed", (int)old_size, (int)new_parameters_size);
        return false;
    }

    byte *buffer = map_action_globals->parameter_buffer;
    int32_t start = action->parameters_offset;
    // The old contents go aside while the blocks after them close up, then follow the last block.
    memcpy(map_action_globals->aside, buffer + start, size_t(old_size));
    // Closes the hole by moving everything after the old block down by its size. The ranges can
    // overlap, hence memmove, and the old contents had to be set aside first because this writes
    // over them.
    memmove(buffer + start, buffer + start + old_size, size_t(used - start - old_size));
    memcpy(buffer + used - old_size, map_action_globals->aside, size_t(old_size));
    // Brings the other records in line with the bytes just moved. Blocks that start at or before
    // the old block stay put; those after it drop by its old size. Skipping this would leave them
    // pointing into a neighbour's parameters.
    for (int16_t index = 0; index < map_actions.count; ++index) {
        if (index == action_index) continue;
        auto *other = reinterpret_cast<map_action *>(map_actions.data + index * map_actions.size);
        if (other->identifier == 0 || other->parameters_offset <= start) continue;
        // An empty block inside the moved one is left where that block began.
        other->parameters_offset = other->parameters_offset >= start + old_size ? other->parameters_offset - old_size
                                                                                : start;
    }
    action->parameters_offset = used - old_size;
    action->parameters_size = int16_t(new_parameters_size);
    // Everything else now ends at used - old_size, and the new block follows it. When the block
    // shrinks, the bytes cut off lie past the new end, which leaves no gap.
    map_action_globals->map.parameter_buffer_size = used - old_size + new_parameters_size;
    // The kept contents end exactly at the old used size, so the added bytes begin there. They may
    // hold leftovers of earlier blocks and are cleared.
    if (new_parameters_size > old_size) memset(buffer + used, 0, size_t(new_parameters_size - old_size));
    return true;
}

// Changes one parameter's element count, or removes the parameter with its header when the count
// is NONE; 0 keeps the header. It leaves added elements and padding for the caller to fill. Header
// pointers and element addresses taken earlier are stale afterwards.
bool adjust_map_action_parameter_size(int16_t action_index, int16_t parameter_index, int32_t new_count)
{
    vesk_assert(new_count==NONE || (new_count>=0 && new_count<MAXIMUM_MAP_ACTION_PARAMETERS_SIZE));
    if (new_count < NONE || new_count > INT16_MAX) return false;
    map_action_parameter_header *header = get_map_action_parameter_header(action_index, parameter_index);
    if (!header) return false;
    map_action *action = action_record(action_index);
    int32_t header_offset = int32_t(reinterpret_cast<byte *>(header) - action_block(action));
    int32_t old_extent = parameter_extent(header) - MAP_ACTION_PARAMETER_HEADER_SIZE;
    int32_t change, new_extent = 0;
    if (new_count == NONE) {
        change = -(MAP_ACTION_PARAMETER_HEADER_SIZE + old_extent);
    } else {
        if (new_count > 0 && !get_parameter_definition(header->type)) return false;
        // The change is measured on aligned extents, so a small change in count may need no
        // resize. With an alignment of 4, going from 3 to 4 two-byte elements is 8 bytes both
        // times, and going to 5 makes 12.
        new_extent = new_count > 0 ? align_parameter(new_count * parameter_definitions[header->type].size) : 0;
        change = new_extent - old_extent;
    }
    int32_t tail = header_offset + MAP_ACTION_PARAMETER_HEADER_SIZE + old_extent;
    int32_t tail_size = action->parameters_size - tail;

    // Growing comes before the tail is moved, since the tail needs the new room at the block's
    // end. A refusal here leaves the parameter and its block as they were.
    if (change > 0 && !adjust_map_action_parameters_size(action_index, action->parameters_size + change)) {
        changed();
        return false;
    }
    // The resize may have moved the block, so the header is found again from its offset within the
    // block, which does not change.
    byte *block = action_block(action);
    header = reinterpret_cast<map_action_parameter_header *>(block + header_offset);
    if (new_count == NONE) {
        // Pulls the following parameters over the removed one. Their positions all drop by one, so
        // handles to later parameters of this action no longer name the same ones.
        memmove(block + header_offset, block + tail, size_t(tail_size));
        action->parameter_count -= 1;
    } else {
        header->count = int16_t(new_count);
        memmove(block + header_offset + MAP_ACTION_PARAMETER_HEADER_SIZE + new_extent, block + tail, size_t(tail_size));
    }
    // Shrinking comes after the tail has moved forward. The resize cuts bytes off the block's end,
    // and done earlier it would cut into the last parameters.
    if (change < 0) {
        bool success = adjust_map_action_parameters_size(action_index, action->parameters_size + change);
        vesk_assert(success);
    }
    changed();
    return true;
}

// Adds an empty parameter at the end of the action's block, so the positions of the existing ones
// do not change, and fills the handle for it. Elements are added afterwards through the set or
// append functions.
bool new_map_action_parameter(map_action_parameter *parameter, int16_t action_index, field_tag field_name, int16_t type)
{
    if (!buffer_ready() || !get_parameter_definition(type)) return false;
    map_action *action = action_record(action_index);
    if (!action) return false;
    int32_t old_size = action->parameters_size;
    if (!adjust_map_action_parameters_size(action_index, old_size + MAP_ACTION_PARAMETER_HEADER_SIZE)) return false;
    // The resize keeps the old contents at the front of the block, so the added header begins at
    // the old size. The block's address is taken only now, after the move.
    auto *header = reinterpret_cast<map_action_parameter_header *>(action_block(action) + old_size);
    header->type = type;
    header->count = 0;
    header->field_name = field_name;
    action->parameter_count += 1;
    fill_handle(parameter, header, action_index, int16_t(action->parameter_count - 1));
    changed();
    return true;
}

namespace {

// Writes count elements from data (zeros for null) at element first of a handle's parameter, the fill after them
// zero; then the handle is refreshed.
void write_elements(map_action_parameter *parameter, int32_t first, int32_t count, const void *data)
{
    // Finds the header by position without comparing the handle, which still holds the count from
    // before the resize and would not match.
    map_action_parameter_header *header = header_at(action_record(parameter->action_index), parameter->parameter_index);
    int32_t size = parameter_definitions[header->type].size;
    byte *elements = reinterpret_cast<byte *>(header + 1);
    if (data) {
        memcpy(elements + first * size, data, size_t(count) * size_t(size));
    } else {
        memset(elements + first * size, 0, size_t(count) * size_t(size));
    }
    int32_t end = header->count * size;
    // Clears the padding up to the alignment, which can hold bytes of longer earlier contents and
    // would be exported with the block. For 3 one-byte elements at an alignment of 4, one byte is
    // cleared.
    memset(elements + end, 0, size_t(align_parameter(end) - end));
    fill_handle(parameter, header, parameter->action_index, parameter->parameter_index);
    changed();
}

} // namespace

// Replaces all elements, with zeros when new_data is null. The data must not lie in the parameter
// buffer, because the resize can move blocks before the data are read.
bool set_map_action_parameter(map_action_parameter *parameter, int16_t new_count, const void *new_data)
{
    map_action_parameter_header *header = handle_header(parameter);
    // A negative count has to be refused here: NONE would make the resize below delete the
    // parameter.
    if (!header || new_count < 0 || (new_count > 0 && !get_parameter_definition(header->type))) return false;
    if (!adjust_map_action_parameter_size(parameter->action_index, parameter->parameter_index, new_count)) return false;
    write_elements(parameter, 0, new_count, new_data);
    return true;
}

// Keeps the existing elements and writes the new ones after them, or zeros when new_data is null.
// As with set_map_action_parameter, the data must come from outside the parameter buffer.
bool append_to_map_action_parameter(map_action_parameter *parameter, int16_t appended_count, const void *new_data)
{
    map_action_parameter_header *header = handle_header(parameter);
    if (!header || appended_count < 0 || !get_parameter_definition(header->type)) return false;
    // Read before the resize, which stores the new total in the header. The old count is where the
    // added elements begin.
    int32_t old_count = header->count;
    if (!adjust_map_action_parameter_size(parameter->action_index, parameter->parameter_index,
            old_count + appended_count)) {
        return false;
    }
    write_elements(parameter, old_count, appended_count, new_data);
    return true;
}

// The handle is not refreshed and names nothing afterwards. Its position may now belong to the
// parameter that followed.
void delete_map_action_parameter(map_action_parameter *parameter)
{
    if (handle_header(parameter))
        adjust_map_action_parameter_size(parameter->action_index, parameter->parameter_index, NONE);
}

// Replaces the destination's elements with the source's; the two types must match, and the
// destination keeps its own field name. The handles may belong to the same action or to different
// ones.
bool copy_map_action_parameter(const map_action_parameter *source, map_action_parameter *destination)
{
    map_action_parameter_header *source_header = handle_header(source);
    map_action_parameter_header *destination_header = handle_header(destination);
    if (!source_header || !destination_header) return false;
    if (!vesk_assert_true(source->type==destination->type) || source_header->type != destination_header->type)
        return false;
    int16_t count = source_header->count;
    if (count > 0 && !get_parameter_definition(source_header->type)) return false;
    if (!adjust_map_action_parameter_size(destination->action_index, destination->parameter_index, count)) return false;
    // Read after the resize, which may have moved the source.
    source_header = header_at(action_record(source->action_index), source->parameter_index);
    destination_header = header_at(action_record(destination->action_index), destination->parameter_index);
    if (count > 0) {
        memmove(destination_header + 1, source_header + 1,
            size_t(count) * size_t(parameter_definitions[source_header->type].size));
    }
    // Writes no elements, as the count is 0. The call is for its other effects: clearing the
    // padding, refreshing the destination's handle and counting the change.
    write_elements(destination, count, 0, nullptr);
    return true;
}

// Removes the action's parameters that match this name and type, then adds a single new one. With
// null data or a count of 0 the new parameter is left empty.
bool set_unique_map_action_parameter(int16_t action_index, field_tag field_name, int16_t type, int16_t count,
    const void *data)
{
    if (!buffer_ready() || !action_record(action_index)) return false;
    // The search starts afresh after each deletion, because deleting shifts the later positions
    // and moves the block. Empty parameters are asked for as well, or an old one without elements
    // would survive beside the new one.
    for (;;) {
        find_map_action_parameter_state state;
        new_find_map_action_parameter_state(&state, action_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            field_name, type);
        map_action_parameter old;
        if (!find_next_map_action_parameter(&state, &old)) break;
        delete_map_action_parameter(&old);
    }
    map_action_parameter parameter;
    if (!new_map_action_parameter(&parameter, action_index, field_name, type)) return false;
    if (data && count > 0) return set_map_action_parameter(&parameter, count, data);
    return true;
}

// Discards the elements before changing the type. They are laid out by the old type's size, so
// keeping them would change the parameter's measured extent and misplace each header after it. An
// empty parameter is a bare header under any type.
void set_map_action_parameter_type(map_action_parameter *parameter, int16_t type)
{
    if (!handle_header(parameter) || !get_parameter_definition(type)) return;
    if (!adjust_map_action_parameter_size(parameter->action_index, parameter->parameter_index, 0)) return;
    map_action_parameter_header *header = header_at(action_record(parameter->action_index), parameter->parameter_index);
    header->type = type;
    fill_handle(parameter, header, parameter->action_index, parameter->parameter_index);
    changed();
}

void set_map_action_parameter_field_name(map_action_parameter *parameter, field_tag field_name)
{
    map_action_parameter_header *header = handle_header(parameter);
    if (!header) return;
    // The name has no part in a parameter's extent, so it can be written in place without a
    // resize.
    header->field_name = field_name;
    fill_handle(parameter, header, parameter->action_index, parameter->parameter_index);
    changed();
}

} // namespace vesk
