// net_clock.cpp: the networking's millisecond clock.

#include "net/net_clock.h"

#include "foundation/linux_utilities.h"

namespace vesk {

static net_clock_procedure net_clock;

uint32_t net_tick_count()
{
    return net_clock ? net_clock() : machine_tick_count();
}

void set_net_clock(net_clock_procedure clock)
{
    net_clock = clock;
}

} // namespace vesk
