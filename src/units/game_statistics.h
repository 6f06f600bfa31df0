// game_statistics.h: the postgame report and the carnage report dialog.
#pragma once

namespace vesk {

// Opens the carnage report of the game just ended (a replay's end).
void open_postgame_carnage_report_dialog();

} // namespace vesk
