// munger_action_proc.cpp: "mung": a program in the action's own parameters that edits other actions while the map
// runs - their parameters inserted, replaced, deleted or extended, the actions switched, deleted, succeeded or
// started again.
//
// Each action-identifier parameter is an instruction: its field name the operation, its elements the targets. A
// parameter operation consumes the next non-empty parameter as its operand, whose name and type are those edited.

#include <cstring>

#include "game/vesk_versions.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

constexpr field_tag _munger_field_name_parameter_insert = make_tag("pins");
constexpr field_tag _munger_field_name_parameter_replace = make_tag("prep");
constexpr field_tag _munger_field_name_parameter_delete = make_tag("pdel");
constexpr field_tag _munger_field_name_parameter_append = make_tag("papp");
constexpr field_tag _munger_field_name_action_deactivate = make_tag("adea");
constexpr field_tag _munger_field_name_action_activate = make_tag("aact");
constexpr field_tag _munger_field_name_action_delete = make_tag("adel");
constexpr field_tag _munger_field_name_action_success = make_tag("asuc");
constexpr field_tag _munger_field_name_action_reboot = make_tag("areb");
// Declared with the others but never given an operation: an instruction with it is a bad name.
[[maybe_unused]] constexpr field_tag _munger_field_name_adjust_delay_time = make_tag("adti");

enum : int16_t { _munge_parameter, _munge_action };

using munge_parameter_proc = void (*)(int16_t action_index, const map_action_parameter *operand);
using munge_action_proc = void (*)(int16_t action_index);

// The target's own parameters of the operand's name and type, empty ones included, all deleted.
void delete_matching_parameters(int16_t action_index, const map_action_parameter *operand)
{
    for (int16_t n = get_map_action_parameter_count(action_index) - 1; n >= 0; --n) {
        map_action_parameter parameter;
        build_map_action_parameter(&parameter, action_index, n);
        if (parameter.field_name == operand->field_name && parameter.type == operand->type)
            delete_map_action_parameter(&parameter);
    }
}

void munger_insert_parameter(int16_t action_index, const map_action_parameter *operand)
{
    map_action_parameter parameter;
    if (!new_map_action_parameter(&parameter, action_index, operand->field_name, operand->type)) return;
    copy_map_action_parameter(operand, &parameter);
}

void munger_replace_parameter(int16_t action_index, const map_action_parameter *operand)
{
    delete_matching_parameters(action_index, operand);
    munger_insert_parameter(action_index, operand);
}

void munger_delete_parameter(int16_t action_index, const map_action_parameter *operand)
{
    delete_matching_parameters(action_index, operand);
}

void munger_append_parameter(int16_t action_index, const map_action_parameter *operand)
{
    // Copied aside first: growing the target moves what lies behind it in the buffer, the operand perhaps.
    byte elements[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
    const parameter_definition *definition = get_parameter_definition(operand->type);
    const void *source = extract_parameter_array_address(operand);
    if (!definition || !source) return;
    int32_t size = int32_t(operand->count) * definition->size;
    if (size < 0 || size > int32_t(sizeof(elements))) return;
    memcpy(elements, source, size_t(size));

    map_action_parameter target;
    bool found = false;
    for (int16_t n = 0; n < get_map_action_parameter_count(action_index) && !found; ++n) {
        build_map_action_parameter(&target, action_index, n);
        found = target.field_name == operand->field_name && target.type == operand->type;
    }
    if (!found && !new_map_action_parameter(&target, action_index, operand->field_name, operand->type)) return;
    append_to_map_action_parameter(&target, operand->count, elements);
}

struct munger_proc_data {
    field_tag field_name;
    int16_t type;
    munge_parameter_proc parameter_proc;
    munge_action_proc action_proc;
    int16_t implemented_after_gameplay_version;
};

constexpr munger_proc_data munger_procs[] = {
    {_munger_field_name_parameter_insert, _munge_parameter, munger_insert_parameter, nullptr, 0},
    {_munger_field_name_parameter_replace, _munge_parameter, munger_replace_parameter, nullptr, 0},
    {_munger_field_name_parameter_delete, _munge_parameter, munger_delete_parameter, nullptr, 0},
    {_munger_field_name_parameter_append, _munge_parameter, munger_append_parameter, nullptr, 0},
    {_munger_field_name_action_deactivate, _munge_action, nullptr, deactivate_map_action, 0},
    {_munger_field_name_action_activate, _munge_action, nullptr, activate_map_action, 0},
    {_munger_field_name_action_delete, _munge_action, nullptr, delete_map_action, 0},
    {_munger_field_name_action_success, _munge_action, nullptr, set_map_action_success, 0},
    {_munger_field_name_action_reboot, _munge_action, nullptr, reboot_map_action, 1720},
};

const munger_proc_data *munger_proc(field_tag field_name)
{
    for (const munger_proc_data &row : munger_procs) {
        if (row.field_name == field_name) {
            return current_gameplay_version > row.implemented_after_gameplay_version ? &row : nullptr;
        }
    }
    return nullptr;
}

// Whether the slot still holds the action that had this identifier.
bool still_there(int16_t action_index, int16_t identifier)
{
    return action_index >= 0 && action_index < get_map_action_count()
        && get_map_action_identifier(action_index) == identifier;
}

} // namespace

uint32_t munger_action_proc(int16_t action_index)
{
    map_action_debug(action_index, "Munging...");
    const int16_t identifier = get_map_action_identifier(action_index);
    find_map_action_parameter_state state;
    new_find_map_action_parameter_state(&state, action_index, _dont_resolve_links_flag, tag(NONE), NONE);
    map_action_parameter instruction;
    // The walk ends with the munger itself: an instruction may delete it.
    while (still_there(action_index, identifier) && find_next_map_action_parameter(&state, &instruction)) {
        if (instruction.type != _parameter_action_identifier) continue;
        // A copy: the operations edit the buffer the list lies in.
        int16_t targets[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE / 2];
        const void *elements = extract_parameter_array_address(&instruction);
        if (!elements) continue;
        constexpr int16_t most = int16_t(sizeof(targets) / sizeof(targets[0]));
        const int16_t count = instruction.count < most ? instruction.count : most;
        memcpy(targets, elements, size_t(count) * sizeof(int16_t));
        char name[5];
        memcpy(name, tag_to_string(instruction.field_name), 4);
        name[4] = 0;
        bool operand_taken = false;
        for (int16_t k = 0; k < count && still_there(action_index, identifier); ++k) {
            int16_t target = action_identifier_to_action_index(targets[k]);
            if (target == NONE) continue;
            const munger_proc_data *row = munger_proc(instruction.field_name);
            if (!row) {
                map_action_debug(action_index, "bad munger field name %s", name);
                continue;
            }
            if (row->type == _munge_action) {
                row->action_proc(target);
                continue;
            }
            // Only the first live target: the operand is consumed by it.
            if (operand_taken) continue;
            operand_taken = true;
            map_action_parameter operand;
            if (find_next_map_action_parameter(&state, &operand)) row->parameter_proc(target, &operand);
        }
    }
    return 0;
}

} // namespace vesk
