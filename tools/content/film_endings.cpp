// film_endings.cpp: films whose game ends, so that replaying them ends the game too and writes the film's statistics.

#include "content/film_endings.h"

#include "game/game.h"
#include "units/monster_commands.h"

namespace vesk {

void end_film_by_quitting(film_script *script)
{
    const int32_t quit_at = script->game_ticks;
    script->until_game_over = true;
    script->game_ticks = quit_at + FILM_QUIT_GRACE_TICKS;
    script->after_frame = [quit_at, before = script->after_frame, quit = false](int32_t frame) mutable {
        if (before) before(frame);
        if (quit || game_.game_time < quit_at) return;
        handle_forced_endgame_command(_forced_endgame_quit);
        quit = true;
    };
}

} // namespace vesk
