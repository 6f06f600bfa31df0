// presentation_action_procs.cpp: fades, local effects, sounds and overhead text of a script.
#include "map_actions/presentation_action_procs.h"

namespace vesk {

// Least version: no overhead text is built yet, so a unit's text is left as it stands.
void overhead_text_action_proc(int16_t, const int16_t *, int16_t) {}

} // namespace vesk
