// net_clock.h: the one millisecond clock of the networking and lobby subsystems: every wait and timer reads it, so
// that a test can move time on instead of sleeping through a 30-second limit.
#pragma once

#include <cstdint>

namespace vesk {

// Milliseconds, wrapping at 2^32; compare by unsigned difference.
uint32_t net_tick_count();

// Test seam: the clock the networking reads in place of machine_tick_count; null puts machine_tick_count back.
using net_clock_procedure = uint32_t (*)();
void set_net_clock(net_clock_procedure clock);

} // namespace vesk
