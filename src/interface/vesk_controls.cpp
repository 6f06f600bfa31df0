// vesk_controls.cpp: the game's own dialog control kinds.

#include "interface/vesk_controls.h"

namespace vesk {

void register_vesk_controls()
{
}

} // namespace vesk
