// map_action_parameters.cpp: finding an action's parameters by name and type, through its links, and the typed
// readers procedures take their settings with.
//
// A search walks the action's own parameters in order, then each linked action's, breadth first in the order the
// links were met; every action is searched at most once per search, except that the action a search started from
// is not yet behind it when its own link names it. The cache keeps the handles of one action's search (empty ones
// included) for as long as the game time and the change counter stay the same, so it answers exactly what a fresh
// search would.

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

// Not a limit on how many parameters an action may have: get_map_action_parameter runs a separate
// search past this many.
inline constexpr int32_t MAXIMUM_CACHED_PARAMETERS = 64;
// Identifiers past this many in one list are dropped by call_function_with_action_identifiers.
inline constexpr int32_t MAXIMUM_CALLED_ACTION_IDENTIFIERS = 30;

// The first four fields are the key that says which search the rest belongs to. Entries below
// cached_params_count are valid, and state is that search paused just after the last of them, so
// the cache grows as lookups need more.
struct {
    int32_t cached_params_action_index = NONE;
    boolean cached_dont_resolve_links_flag = false;
    int32_t cached_game_time = 0;
    int32_t cached_map_actions_state = 0;
    int32_t cached_params_count = 0;
    // Set once the search has run out, so a miss can be answered without calling it again.
    boolean cached_all_parameters = false;
    map_action_parameter cached_params[MAXIMUM_CACHED_PARAMETERS];
    find_map_action_parameter_state state;
} params_cache;

// NONE as type or field name matches anything. The single-element flag is tested first, so it
// rejects empty arrays even when the flag for returning them is also set.
bool parameter_matches(uint32_t flags, field_tag field_name, int16_t type, field_tag candidate_field_name,
    int16_t candidate_type, int16_t candidate_count)
{
    if (type != NONE && type != candidate_type) return false;
    if (field_name != tag(NONE) && field_name != candidate_field_name) return false;
    if (flags & _only_return_one_element_arrays_flag) return candidate_count == 1;
    return candidate_count >= 1 || (flags & _return_empty_arrays_flag);
}

// The first non-empty parameter of that name and type, links followed, with its elements.
const byte *first_elements(int16_t action_index, field_tag field_name, int16_t type, map_action_parameter *parameter)
{
    if (!get_map_action_parameter(parameter, action_index, 0, field_name, type)) return nullptr;
    return static_cast<const byte *>(extract_parameter_array_address(parameter));
}

// Element index of size bytes into result; the reader's soft assertions are its callers'.
bool indexed_element(int16_t action_index, field_tag field_name, int16_t type, void *result, int32_t size,
    int32_t index)
{
    map_action_parameter parameter;
    const byte *elements = first_elements(action_index, field_name, type, &parameter);
    // The index applies to the first matching parameter alone and doesn't run on into the next
    // one. With one element there, index 1 fails even if a linked action has more. On failure
    // result is left untouched.
    if (!elements || index < 0 || index >= parameter.count) return false;
    memcpy(result, elements + index * size, size_t(size));
    return true;
}

// Guards the fixed-size copies of the readers below: the type must be defined and its element size
// must equal the size of the caller's variable.
bool sized_type(int16_t type, int16_t size, const char *text)
{
    const parameter_definition *definition = get_parameter_definition(type);
    return definition && VESK_CHECK(_assertion_plain, definition->size == size, text, nullptr);
}

} // namespace

void reset_map_action_parameter_cache()
{
    // NONE no longer matches the index of a real action, so the next lookup for one restarts the
    // search and resets the other key fields.
    params_cache.cached_params_action_index = NONE;
    params_cache.cached_params_count = 0;
    params_cache.cached_all_parameters = false;
}

// Only sets up the search; nothing is looked at until find_next_map_action_parameter is called.
// The starting action becomes the sole entry, at parameter 0.
void new_find_map_action_parameter_state(find_map_action_parameter_state *state, int16_t action_index, uint32_t flags,
    field_tag field_name_filter, int16_t type_filter)
{
    vesk_assert(type_filter==NONE || (type_filter>=0 && type_filter<NUMBER_OF_MAP_ACTION_PARAMETER_TYPES));
    state->flags = flags;
    state->field_name_filter = field_name_filter;
    state->type_filter = type_filter;
    state->stack_index = 0;
    state->stack_size = 1;
    state->stack[0] = {action_index, 0};
}

// Returns one match per call and keeps its place in state, so repeated calls list the matches
// until false. The stack array works as a queue: stack_index is the action being read, and linked
// actions are appended at stack_size.
bool find_next_map_action_parameter(find_map_action_parameter_state *state, map_action_parameter *result)
{
    bool follow_links = !(state->flags & _dont_resolve_links_flag);
    while (state->stack_index < state->stack_size) {
        find_map_action_parameter_stack_entry *entry = &state->stack[state->stack_index];
        // An index outside the loaded actions counts as having no parameters, so the search passes
        // over it instead of failing.
        int16_t parameter_count = map_actions_initialized() && entry->action_index >= 0
                && entry->action_index < get_map_action_count()
            ? get_map_action_parameter_count(entry->action_index)
            : int16_t(0);
        while (entry->parameter_index < parameter_count) {
            // Advanced before the parameter is examined, so the next call resumes after it whether
            // it matched or not.
            int16_t parameter_index = entry->parameter_index++;
            const map_action_parameter_header *header = get_map_action_parameter_header(entry->action_index,
                parameter_index);
            // Tested before the filters, so while links are followed a link parameter is consumed
            // and never returned, even if asked for by name. With links off it is an ordinary
            // parameter.
            if (follow_links && header->type == _parameter_action_identifier && header->field_name == LINK_FIELD_NAME) {
                const auto *identifiers = reinterpret_cast<const byte *>(header + 1);
                for (int16_t k = 0; k < header->count; ++k) {
                    int16_t identifier;
                    // Identifiers lie directly behind the header, two bytes each, and are copied
                    // out rather than read through a cast pointer.
                    memcpy(&identifier, identifiers + k * 2, 2);
                    int16_t linked = action_identifier_to_action_index(identifier);
                    if (linked == NONE) continue;
                    bool searched = false;
                    // Entries before stack_index are finished, and a link back to one is dropped,
                    // which ends cycles. If A links to B and B to A, B is read at index 1, finds A
                    // at index 0 and doesn't queue it again.
                    for (int16_t i = 0; i < state->stack_index && !searched; ++i)
                        searched = state->stack[i].action_index == linked;
                    if (searched) continue;
                    // A full queue leaves out this linked action, but the search goes on with
                    // those already queued.
                    if (state->stack_size >= MAXIMUM_FIND_MAP_ACTION_PARAMETER_STACK_SIZE) {
                        debug_printf("### couldn't search into %s", get_map_action_name(linked));
                        continue;
                    }
                    state->stack[state->stack_size++] = {linked, 0};
                }
                continue;
            }
            if (!parameter_matches(state->flags, state->field_name_filter, state->type_filter, header->field_name,
                    header->type, header->count)) {
                continue;
            }
            // A null result makes the call a plain test for existence. Otherwise action_index
            // records where the match was found, which may be a linked action rather than the
            // starting one.
            if (result) {
                result->field_name = header->field_name;
                result->type = header->type;
                result->count = header->count;
                result->action_index = entry->action_index;
                result->parameter_index = parameter_index;
            }
            return true;
        }
        state->stack_index += 1;
    }
    return false;
}

// Finds the first match by going through the cached entries in search order and extending them
// when they run out. If the third parameter matches, three are cached, and the next lookup on the
// same key tests those before fetching a fourth.
bool get_map_action_parameter(map_action_parameter *result, int16_t action_index, uint32_t flags, field_tag field_name,
    int16_t type)
{
    // Part of the key because following links gives a different sequence of parameters.
    boolean dont_resolve_links = (flags & _dont_resolve_links_flag) != 0;
    int32_t game_time = game_.game_time, changes = get_map_actions_state();
    if (params_cache.cached_params_action_index != action_index
        || params_cache.cached_dont_resolve_links_flag != dont_resolve_links
        || params_cache.cached_game_time != game_time || params_cache.cached_map_actions_state != changes) {
        params_cache.cached_params_action_index = action_index;
        params_cache.cached_dont_resolve_links_flag = dont_resolve_links;
        params_cache.cached_game_time = game_time;
        params_cache.cached_map_actions_state = changes;
        params_cache.cached_params_count = 0;
        params_cache.cached_all_parameters = false;
        // The cached search has no name or type filter and accepts empty arrays, so one cache
        // serves lookups of different kinds. The caller's own filters are applied to each entry in
        // the loop below.
        new_find_map_action_parameter_state(&params_cache.state, action_index,
            (flags & _dont_resolve_links_flag) | _return_empty_arrays_flag, tag(NONE), NONE);
    }

    for (int32_t i = 0; i < MAXIMUM_CACHED_PARAMETERS; ++i) {
        if (i == params_cache.cached_params_count) {
            if (params_cache.cached_all_parameters) return false;
            // Writes into the next free slot, which becomes valid only when the count is raised
            // after success.
            if (!find_next_map_action_parameter(&params_cache.state, &params_cache.cached_params[i])) {
                params_cache.cached_all_parameters = true;
                return false;
            }
            params_cache.cached_params_count += 1;
        }
        const map_action_parameter &entry = params_cache.cached_params[i];
        if (parameter_matches(flags, field_name, type, entry.field_name, entry.type, entry.count)) {
            if (result) *result = entry;
            return true;
        }
    }
    // More parameters than the cache holds: a search of its own.
    find_map_action_parameter_state state;
    new_find_map_action_parameter_state(&state, action_index, flags, field_name, type);
    return find_next_map_action_parameter(&state, result);
}

// Joins the elements of all matching parameters, linked actions included, in search order, and
// returns how many were copied. It keeps its own search state, so the cache is neither used nor
// disturbed.
int32_t get_combined_map_action_parameter(int16_t action_index, field_tag field_name, int16_t type, void *data,
    int32_t maximum_count)
{
    if (type == NONE) return 0;
    const parameter_definition *definition = get_parameter_definition(type);
    if (!definition) return 0;
    find_map_action_parameter_state state;
    new_find_map_action_parameter_state(&state, action_index, 0, field_name, type);
    map_action_parameter parameter;
    int32_t count = 0;
    while (count < maximum_count && find_next_map_action_parameter(&state, &parameter)) {
        const void *elements = extract_parameter_array_address(&parameter);
        if (!elements) break;
        // The last parameter may be taken in part. With a maximum of 8 and arrays of 5 and 6, it
        // copies 5 and then 3.
        int32_t taken = std::min<int32_t>(parameter.count, maximum_count - count);
        memcpy(static_cast<byte *>(data) + count * definition->size, elements,
            size_t(taken) * size_t(definition->size));
        count += taken;
    }
    return count;
}

bool get_indexed_byte_parameter(int16_t action_index, field_tag field_name, int16_t type, byte *result, int32_t index)
{
    if (!vesk_assert_true(result) || !sized_type(type, 1, "get_parameter_definition(type)->size==1")) return false;
    return indexed_element(action_index, field_name, type, result, 1, index);
}

bool get_indexed_short_integer_parameter(int16_t action_index, field_tag field_name, int16_t type,
    int16_t *short_integer, int32_t index)
{
    if (!vesk_assert_true(short_integer) || !sized_type(type, 2, "get_parameter_definition(type)->size==2"))
        return false;
    return indexed_element(action_index, field_name, type, short_integer, 2, index);
}

bool get_indexed_long_integer_parameter(int16_t action_index, field_tag field_name, int16_t type, int32_t *long_integer,
    int32_t index)
{
    if (!vesk_assert_true(long_integer) || !sized_type(type, 4, "get_parameter_definition(type)->size==4"))
        return false;
    return indexed_element(action_index, field_name, type, long_integer, 4, index);
}

// The type is fixed here, so the element size is written out as 8 bytes, with no sized_type check.
// The rectangle and 3D point readers do the same with 16 and 12.
bool get_indexed_world_point2d_parameter(int16_t action_index, field_tag field_name, world_point2d *point,
    int32_t index)
{
    if (!vesk_assert_true(point)) return false;
    return indexed_element(action_index, field_name, _parameter_world_point2d, point, 8, index);
}

bool get_indexed_world_rectangle2d_parameter(int16_t action_index, field_tag field_name, world_rectangle2d *rectangle,
    int32_t index)
{
    if (!vesk_assert_true(rectangle)) return false;
    return indexed_element(action_index, field_name, _parameter_world_rectangle2d, rectangle, 16, index);
}

bool get_indexed_world_point3d_parameter(int16_t action_index, field_tag field_name, world_point3d *point,
    int32_t index)
{
    if (!vesk_assert_true(point)) return false;
    return indexed_element(action_index, field_name, _parameter_world_point3d, point, 12, index);
}

// A colour is three consecutive integers, and index counts colours, not integers.
bool get_indexed_color_parameter(int16_t action_index, field_tag field_name, rgb_color *color, int32_t index)
{
    map_action_parameter parameter;
    const byte *elements = first_elements(action_index, field_name, _parameter_integer, &parameter);
    // Index 1 needs at least 6 integers and starts at byte 12. The 64-bit arithmetic keeps a large
    // index from overflowing the test.
    if (!elements || index < 0 || int64_t(parameter.count) < 3 * int64_t(index) + 3) return false;
    int32_t channels[3];
    memcpy(channels, elements + 12 * index, sizeof(channels));
    // Channels are limited to what 16 bits hold before narrowing: 70000 becomes 65535 and -5
    // becomes 0, where a bare cast would wrap.
    color->red = uint16_t(std::clamp(channels[0], 0, 65535));
    color->green = uint16_t(std::clamp(channels[1], 0, 65535));
    color->blue = uint16_t(std::clamp(channels[2], 0, 65535));
    return true;
}

// Reads a raw record stored as a character array. Links are not followed, so an action can't pick
// up a linked action's record. The first non-empty match must have exactly the requested size;
// otherwise the call fails and buffer is unchanged.
bool get_map_action_structure(int16_t action_index, field_tag field_name, int32_t size, void *buffer)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _dont_resolve_links_flag, field_name, _parameter_character)
        || parameter.count != size) {
        return false;
    }
    const void *characters = extract_parameter_array_address(&parameter);
    if (!characters) return false;
    memcpy(buffer, characters, size_t(size));
    return true;
}

void call_function_with_action_identifiers(map_action_function function, const int16_t *action_identifiers,
    int32_t count)
{
    int16_t identifiers[MAXIMUM_CALLED_ACTION_IDENTIFIERS];
    // A negative count becomes 0 and a count of 40 becomes 30, which keeps the copy inside the
    // local array.
    int32_t called = std::clamp(count, 0, MAXIMUM_CALLED_ACTION_IDENTIFIERS);
    // A copy first: the functions may edit parameters, and the list may lie in the parameter buffer.
    memcpy(identifiers, action_identifiers, size_t(called) * sizeof(int16_t));
    // Each identifier is resolved just before its call, so earlier calls can affect the lookup.
    // One that doesn't resolve is still passed on, so function must accept NONE.
    for (int32_t i = 0; i < called; ++i) function(action_identifier_to_action_index(identifiers[i]));
}

// True means that a non-empty list was found; it says nothing about what the called functions did.
// Only the first matching parameter is used, unlike get_combined_map_action_parameter.
bool call_functions_with_actions_in_parameter(map_action_function function, int16_t action_index, field_tag field_name)
{
    map_action_parameter parameter;
    const byte *elements = first_elements(action_index, field_name, _parameter_action_identifier, &parameter);
    if (!elements) return false;
    call_function_with_action_identifiers(function, reinterpret_cast<const int16_t *>(elements), parameter.count);
    return true;
}

// Checks the success flag already stored on each action and triggers nothing. With all set, every
// action found must have succeeded; otherwise one is enough.
bool test_actions_for_success(const int16_t *action_identifiers, int32_t count, boolean all)
{
    for (int32_t i = 0; i < count; ++i) {
        const map_action *action = get_map_action_by_identifier(action_identifiers[i]);
        // Unknown identifiers are skipped and count neither for nor against.
        if (!action) continue;
        bool succeeded = action->flags & _map_action_succeeded_flag;
        if (!all && succeeded) return true;
        if (all && !succeeded) return false;
    }
    // Reached when nothing decided the answer earlier, so an empty list gives true for all and
    // false for any.
    return all;
}

} // namespace vesk
