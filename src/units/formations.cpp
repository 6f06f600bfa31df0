// formations.cpp: the shapes units take up when moved together.

#include "units/formations.h"

namespace vesk {

namespace {

int16_t formation_identifier_counter = NONE;

} // namespace

int16_t get_default_formation_index()
{
    return 0;
}

int16_t get_formation_identifier()
{
    formation_identifier_counter = formation_identifier_counter == 32767 ? 0
                                                                         : int16_t(formation_identifier_counter + 1);
    return formation_identifier_counter;
}

} // namespace vesk
