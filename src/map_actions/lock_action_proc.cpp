// lock_action_proc.cpp: "lock": counts which of up to 8 key actions succeed and fires an action when the count
// changes.

#include <cstring>

#include "game/vesk_versions.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

constexpr int16_t MAXIMUM_KEYS_PER_LOCK = 8;
constexpr int16_t MAXIMUM_STATES_PER_LOCK = 8;

constexpr field_tag _lock_key_action_proc_list = make_tag("keys");
constexpr field_tag _lock_key_state_activate_list = make_tag("acti");
constexpr field_tag _lock_key_state_deactivate_list = make_tag("deac");
constexpr field_tag _lock_requires_success = make_tag("reqs");
[[maybe_unused]] constexpr field_tag _lock_state_inhibitions = make_tag("inhb");
constexpr field_tag _lock_key_current_states = make_tag("#sta");

enum : uint16_t { _requires_lock_state_success_flag = 1 };

// The lock's run-time state, kept byte for byte in host order as its "#sta" parameter.
struct lock_action_globals {
    // Seven groups of 16-bit fields add up to the 74 bytes asserted below: 2 + 16 + 2 + 16 + 2 +
    // 16 + 16 + 2 + 2. Changing a field or an array length changes the stored record too, and one
    // of another length is rejected when it is read back.
    int16_t key_count;
    int16_t key_action_identifiers[MAXIMUM_KEYS_PER_LOCK];
    int16_t key_activation_identifier_count;
    // Entry k belongs to key k, and the same holds for the deactivation list.
    int16_t key_activation_identifiers[MAXIMUM_KEYS_PER_LOCK];
    int16_t key_deactivation_identifier_count;
    int16_t key_deactivation_identifiers[MAXIMUM_KEYS_PER_LOCK];
    // One 0 or 1 per key as of the last completed run, the baseline for spotting keys that
    // changed.
    int16_t current_states[MAXIMUM_STATES_PER_LOCK];
    // The count whose transition action last ran, or NONE before the first one. It can lag behind
    // current_states while a transition is held back.
    int16_t current_lock_count;
    uint16_t flags;
};
constexpr int16_t LOCK_STATE_SIZE = 74;
static_assert(sizeof(lock_action_globals) == LOCK_STATE_SIZE);

bool count_is_sound(int16_t count)
{
    return count >= 0 && count <= MAXIMUM_KEYS_PER_LOCK;
}

// A record read from the map is trusted only with counts that fit its arrays.
bool read_lock_state(int16_t action_index, lock_action_globals *lock)
{
    // The buffer is filled before its counts are tested, so a false result may leave rejected data
    // in lock. start_lock_state clears it before use.
    return get_map_action_structure(action_index, _lock_key_current_states, LOCK_STATE_SIZE, lock)
        && count_is_sound(lock->key_count) && count_is_sound(lock->key_activation_identifier_count)
        && count_is_sound(lock->key_deactivation_identifier_count);
}

// Builds a new record from the action's parameters when no usable one is stored. The identifier
// lists are copied into the record, so later runs use those copies and don't look at the
// parameters again while "#sta" still reads back.
bool start_lock_state(int16_t action_index, lock_action_globals *lock)
{
    // Zeroed states mean that on the first run a succeeding key counts as a change and a failing
    // one doesn't, so no deactivation action fires at the start.
    memset(lock, 0, sizeof(*lock));
    lock->key_count = int16_t(get_combined_map_action_parameter(action_index, _lock_key_action_proc_list,
        _parameter_action_identifier, lock->key_action_identifiers, MAXIMUM_KEYS_PER_LOCK));
    if (lock->key_count == 0) {
        map_action_error(action_index, "no keys found");
        map_action_debug(action_index, "no keys found for lock!");
        return false;
    }
    lock->key_activation_identifier_count = int16_t(
        get_combined_map_action_parameter(action_index, _lock_key_state_activate_list, _parameter_action_identifier,
            lock->key_activation_identifiers, MAXIMUM_KEYS_PER_LOCK));
    lock->key_deactivation_identifier_count = int16_t(
        get_combined_map_action_parameter(action_index, _lock_key_state_deactivate_list, _parameter_action_identifier,
            lock->key_deactivation_identifiers, MAXIMUM_KEYS_PER_LOCK));
    // The lists must both be empty or both match the keys, because lock_action_proc indexes them
    // by key number. With 3 keys, 0 and 0 or 3 and 3 pass, while 3 and 0 or 2 and 2 fail.
    bool none = lock->key_activation_identifier_count == 0 && lock->key_deactivation_identifier_count == 0;
    bool per_key = lock->key_activation_identifier_count == lock->key_count
        && lock->key_deactivation_identifier_count == lock->key_activation_identifier_count;
    if (!none && !per_key) {
        const char text[] = "activation count != deactivation count, or they don't equal 0 or number of keys";
        map_action_error(action_index, "%s", text);
        map_action_debug(action_index, "%s", text);
        return false;
    }
    // NONE differs from any count the keys can give, even 0, so the first run looks for a
    // transition.
    lock->current_lock_count = NONE;
    if (map_action_has_flag(action_index, _lock_requires_success)) lock->flags |= _requires_lock_state_success_flag;
    return true;
}

// The field name of a lock count: the digits then bytes 255 up to 1600, later right-aligned behind "_".
field_tag count_field_name(int16_t count, char *text)
{
    char digits[8];
    slprintf(digits, sizeof(digits), "%d", (int)count);
    field_tag name;
    if (current_gameplay_version <= 1600) {
        name = string_to_tag(digits);
    } else {
        // A count of 3 gives length 1, so the digit lands in the last of four bytes and the name
        // is "___3". The bytes are packed with the first character highest.
        int32_t length = int32_t(strlen(digits));
        char aligned[4];
        memset(aligned, '_', 4);
        if (length > 4) length = 4;
        memcpy(aligned + 4 - length, digits, size_t(length));
        name = (uint32_t(uint8_t(aligned[0])) << 24) | (uint32_t(uint8_t(aligned[1])) << 16)
            | (uint32_t(uint8_t(aligned[2])) << 8) | uint32_t(uint8_t(aligned[3]));
    }
    // The caller's text needs five bytes, four for the name and one for the terminator.
    memcpy(text, tag_to_string(name), 4);
    text[4] = 0;
    return name;
}

} // namespace

// Runs in three passes: trigger the keys, fire the per-key actions for those that changed, then
// handle a changed total. The record is a local copy until the end, and no path returns any result
// flags.
uint32_t lock_action_proc(int16_t action_index)
{
    lock_action_globals lock;
    if (!read_lock_state(action_index, &lock) && !start_lock_state(action_index, &lock)) return 0;

    int16_t previous_states[MAXIMUM_STATES_PER_LOCK];
    memcpy(previous_states, lock.current_states, sizeof(previous_states));
    int16_t count = 0;
    for (int16_t k = 0; k < lock.key_count; ++k) {
        lock.current_states[k] = 0;
        int16_t key = action_identifier_to_action_index(lock.key_action_identifiers[k]);
        // A key that no longer resolves keeps the state 0 set above, so it counts as failed and
        // can fire its deactivation action if it was on before.
        if (key == NONE) {
            map_action_debug(action_index, "action identifier missing!");
            continue;
        }
        if (trigger_map_action(key) & _map_action_proc_succeeded_flag) {
            lock.current_states[k] = 1;
            count += 1;
        }
    }

    // Starts after all keys have been triggered, so the per-key actions run once every new state
    // and the total are known.
    for (int16_t k = 0; k < lock.key_count; ++k) {
        if (lock.current_states[k] == previous_states[k]) continue;
        int16_t identifier = NONE;
        if (lock.current_states[k] && lock.key_activation_identifier_count > 0) {
            identifier = lock.key_activation_identifiers[k];
        } else if (!lock.current_states[k] && lock.key_deactivation_identifier_count > 0) {
            identifier = lock.key_deactivation_identifiers[k];
        }
        int16_t target = identifier == NONE ? int16_t(NONE) : action_identifier_to_action_index(identifier);
        if (target == NONE) continue;
        trigger_map_action(target);
        map_action_debug(action_index, "changing state of lock %d to %d", (int)k, (int)lock.current_states[k]);
    }

    // Compares with the last count that had its transition, not with the last run. If 1 goes to 2
    // and is held back, then returns to 1, nothing fires.
    if (count != lock.current_lock_count) {
        char name_text[5];
        field_tag name = count_field_name(count, name_text);
        int16_t inhibition_identifier = NONE;
        int16_t inhibition = NONE;
        // The parameter named after the count holds the transition action as element 0 and an
        // optional inhibiting action as element 1. With one element this read fails and the
        // transition is unconditional.
        if (get_indexed_short_integer_parameter(action_index, name, _parameter_action_identifier,
                &inhibition_identifier, 1)) {
            inhibition = action_identifier_to_action_index(inhibition_identifier);
        }
        uint32_t inhibition_result = 0;
        if (inhibition != NONE) {
            inhibition_result = trigger_map_action(inhibition);
            map_action_debug(action_index, "trigger of inhibition %d returned 0x%x", (int)inhibition,
                (unsigned)inhibition_result);
        }
        // Success of the inhibiting action blocks the transition. The stored count stays as it
        // was, so the next run tries again if its count still differs.
        if (inhibition_result & _map_action_proc_succeeded_flag) {
            map_action_debug(action_index, "inhibition not met");
        } else {
            int16_t transition_identifier = 0;
            if (!get_indexed_short_integer_parameter(action_index, name, _parameter_action_identifier,
                    &transition_identifier, 0)) {
                map_action_debug(action_index, "no state transition action specified");
            } else if (int16_t transition = action_identifier_to_action_index(transition_identifier);
                       transition == NONE) {
                map_action_debug(action_index, "no state transition action found?");
            } else {
                trigger_map_action(transition);
                map_action_debug(action_index, "key count changed from %d to %d, triggered '%s'",
                    (int)lock.current_lock_count, (int)count, name_text);
                // Set after the message, which prints the old count, and not set when no
                // transition action was found, so that lookup repeats too.
                lock.current_lock_count = count;
            }
        }
    }

    // Saved even when the transition was held back, so per-key changes already acted on don't fire
    // again on the next run.
    set_unique_map_action_parameter(action_index, _lock_key_current_states, _parameter_character, LOCK_STATE_SIZE,
        &lock);
    return 0;
}

} // namespace vesk
