// game_statistics.cpp: the postgame report and the carnage report dialog.

#include "units/game_statistics.h"

namespace vesk {

// Least version: the carnage report dialog is not built yet, so the end of a replay opens nothing.
void open_postgame_carnage_report_dialog()
{
}

} // namespace vesk
