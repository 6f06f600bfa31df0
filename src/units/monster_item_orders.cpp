// monster_item_orders.cpp: the orders of picking up, renaming, giving away and the inventory.

#include "units/monster_commands.h"

namespace vesk {

namespace {

// Least version: the item orders come with the orders and items issue, so an order runs its preamble (the units it
// reaches are marked as commanded) and nothing more.
void run_order_preamble(command_header *command, int16_t internal_command_identifier, const char *description,
    int16_t flags_mask, const char *flags_expression)
{
    monster_order order;
    begin_monster_order(command, internal_command_identifier, description, flags_mask, flags_expression, &order);
}

} // namespace

void execute_pick_up_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "pick up", _command_pick_up_flags,
        "!(command->flags&~_command_pick_up_flags)");
}

void execute_rename_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "rename", _command_rename_flags,
        "!(command->flags&~_command_rename_flags)");
}

void execute_detach_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "detach", _command_detach_flags,
        "!(command->flags&~_command_detach_flags)");
}

void execute_inventory_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "inventory", 0, nullptr);
}

void execute_inventory_drop_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "inventory drop", 0, nullptr);
}

void execute_inventory_prev_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "inventory prev", 0, nullptr);
}

void execute_inventory_next_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "inventory next", 0, nullptr);
}

} // namespace vesk
