// film_endings.h: films whose game ends, so that replaying them ends the game too and writes the film's statistics.
#pragma once

#include "content/film_builder.h"

namespace vesk {

// Ticks a quitting film is given past its quit for the end to come; reaching them fails the film.
inline constexpr int32_t FILM_QUIT_GRACE_TICKS = 300;

// The script's player quits once the game time reaches the script's game_ticks: the quit is a command of the film,
// so its replay ends there as well; the film is played until the game is over.
void end_film_by_quitting(film_script *script);

} // namespace vesk
