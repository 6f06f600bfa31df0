// monster_actions.cpp: the action every unit is in, its animation, and the short actions' ticks.

#include "units/monster_actions.h"

namespace vesk {

void set_monster_action(int16_t, int16_t, int16_t)
{
}

void set_monster_action_holding_for_attack(int16_t)
{
}

void set_monster_movement_animation(int16_t, int16_t)
{
}

void set_most_appropriate_monster_action(int16_t)
{
}

void update_monster_action(int16_t)
{
}

void make_monster_celebrate(int16_t)
{
}

void make_monster_taunt(int16_t)
{
}

void change_monster_owner(int16_t, int16_t, boolean)
{
}

void monster_player_control_changed(int16_t)
{
}

void monster_idle(int16_t)
{
}

void crossfade_monster_color_table_permutation(int16_t, int16_t, int16_t)
{
}

void build_monster_visibility(int16_t)
{
}

void play_monster_sound(int16_t, int16_t)
{
}

int32_t get_relevant_experience(int16_t)
{
    return 0;
}

void fade_monster_out(int16_t, int16_t, int16_t)
{
}

} // namespace vesk
