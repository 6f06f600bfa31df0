// timer.h: a thread that runs one task at a fixed rate against absolute deadlines.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/cseries.h"

namespace vesk {

using timer_task_proc = bool (*)();
struct timer_task_data;
using timer_task = timer_task_data *;

timer_task install_timer_task(int32_t tasks_per_second, timer_task_proc procedure);
void remove_timer_task(timer_task task_handle);

// The next deadline: the previous one plus the period, nanoseconds kept below one second.
void advance_timer_deadline(timespec *deadline, time_t period_seconds, long period_nanoseconds);

} // namespace vesk
