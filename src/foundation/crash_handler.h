// crash_handler.h: the fatal-signal and interrupt handlers, and the local time text that names what a crash leaves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

inline constexpr int MAXIMUM_BACKTRACE_FRAMES = 64;
inline constexpr size_t CRASH_TIME_STRING_SIZE = 32;

void initialize_crash_handler();

// Seconds since the epoch, shifted by an offset east of UTC, as "%Y-%m-%d %H.%M.%S"; safe in a signal handler.
void format_civil_time(int64_t utc_seconds, int32_t utc_offset, char *buffer, size_t buffer_size);
// The local time as "%Y-%m-%d %H.%M.%S"; once a crash is being handled, always the time of the crash,
// so that the crash log and the crash film carry the same name. Safe in a signal handler.
const char *crash_time_string();
// prefix, crash_time_string() and suffix, cut to the buffer; safe in a signal handler.
void crash_time_name(const char *prefix, const char *suffix, char *buffer, size_t buffer_size);

} // namespace vesk
