// crash_handler.cpp: the fatal-signal and interrupt handlers: the signal and a backtrace into the log, the film saved, the log kept.

#include "foundation/crash_handler.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/errors.h"
#include "foundation/upcalls.h"

namespace vesk {

// A handler may only use async-signal-safe calls: no stdio, no allocation, no localtime. So the log is written
// through its descriptor, the backtrace goes straight to it, and the local time is made from the UTC offset
// taken when the handlers were installed.
struct crash_handler_globals_data {
    int32_t utc_offset; // seconds east of UTC
    bool utc_offset_known;
    bool crash_time_frozen;
    char crash_time[CRASH_TIME_STRING_SIZE];
};

static crash_handler_globals_data crash_handler_globals;
// The thread that is handling a crash, 0 while none is.
static std::atomic<long> crashing_thread{0};

// A stack overflow leaves no stack to run the handler on.
static constexpr size_t ALTERNATE_STACK_SIZE = 128 * 1024;
alignas(16) static char alternate_stack[ALTERNATE_STACK_SIZE];

static const int crash_signals[] = {SIGBUS, SIGSEGV, SIGABRT, SIGTRAP, SIGILL, SIGFPE, SIGSYS, SIGXCPU, SIGXFSZ};

static void append_text(char *buffer, size_t buffer_size, const char *text)
{
    size_t length = strlen(buffer);
    while (*text && length + 1 < buffer_size) buffer[length++] = *text++;
    buffer[length] = 0;
}

static void append_number(char *buffer, size_t buffer_size, int64_t value, int minimum_digits)
{
    char digits[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (count < minimum_digits) digits[count++] = '0';

    char text[26];
    int length = 0;
    if (value < 0) text[length++] = '-';
    while (count) text[length++] = digits[--count];
    text[length] = 0;
    append_text(buffer, buffer_size, text);
}

void format_civil_time(int64_t utc_seconds, int32_t utc_offset, char *buffer, size_t buffer_size)
{
    if (!buffer || buffer_size == 0) return;
    int64_t local = utc_seconds + utc_offset;
    int64_t days = local / 86400;
    int64_t seconds_of_day = local % 86400;
    if (seconds_of_day < 0) {
        seconds_of_day += 86400;
        days -= 1;
    }

    // Days to the proleptic Gregorian calendar, counted in 400-year eras that begin on the 1st of March.
    int64_t shifted = days + 719468;
    int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    int64_t day_of_era = shifted - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2);

    buffer[0] = 0;
    append_number(buffer, buffer_size, year, 1);
    append_text(buffer, buffer_size, "-");
    append_number(buffer, buffer_size, month, 2);
    append_text(buffer, buffer_size, "-");
    append_number(buffer, buffer_size, day, 2);
    append_text(buffer, buffer_size, " ");
    append_number(buffer, buffer_size, seconds_of_day / 3600, 2);
    append_text(buffer, buffer_size, ".");
    append_number(buffer, buffer_size, seconds_of_day / 60 % 60, 2);
    append_text(buffer, buffer_size, ".");
    append_number(buffer, buffer_size, seconds_of_day % 60, 2);
}

// The offset is only as fresh as its last reading: a change to or from summer time during play is not seen.
static void read_utc_offset()
{
    time_t now = time(nullptr);
    tm local;
    crash_handler_globals.utc_offset = localtime_r(&now, &local) ? int32_t(local.tm_gmtoff) : 0;
    crash_handler_globals.utc_offset_known = true;
}

static void format_now(char *buffer, size_t buffer_size)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    format_civil_time(now.tv_sec, crash_handler_globals.utc_offset, buffer, buffer_size);
}

const char *crash_time_string()
{
    if (!crash_handler_globals.crash_time_frozen) {
        // Only reached outside a handler: the handlers are installed after the offset is read.
        if (!crash_handler_globals.utc_offset_known) read_utc_offset();
        format_now(crash_handler_globals.crash_time, sizeof(crash_handler_globals.crash_time));
    }
    return crash_handler_globals.crash_time;
}

void crash_time_name(const char *prefix, const char *suffix, char *buffer, size_t buffer_size)
{
    if (!buffer || buffer_size == 0) return;
    buffer[0] = 0;
    append_text(buffer, buffer_size, prefix);
    append_text(buffer, buffer_size, crash_time_string());
    append_text(buffer, buffer_size, suffix);
}

static void write_all(int descriptor, const char *text, size_t length)
{
    while (descriptor >= 0 && length > 0) {
        ssize_t written = write(descriptor, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

// One write per line, as log_message does without a source file.
static void write_line(int descriptor, const char *text)
{
    char line[MAXIMUM_LOG_LINE_LENGTH + 1] = "";
    append_text(line, sizeof(line), text);
    append_text(line, sizeof(line), "\n");
    write_all(descriptor, line, strlen(line));
}

static void interrupt_handler(int)
{
    int log = error_file_descriptor();
    write_line(log, "<SIGINT>");
    write_line(log, "Closing Vesk.");
    _exit(-1);
}

static void crash_handler(int signal_number)
{
    long self = syscall(SYS_gettid);
    long expected = 0;
    if (!crashing_thread.compare_exchange_strong(expected, self)) {
        // A fault inside this handler ends the process at once; another thread waits for the first report to end it.
        if (expected == self) _exit(-1);
        for (;;) pause();
    }

    format_now(crash_handler_globals.crash_time, sizeof(crash_handler_globals.crash_time));
    crash_handler_globals.crash_time_frozen = true;

    const char *description = sigdescr_np(signal_number);
    if (!description) description = "Unknown signal";
    int log = error_file_descriptor();
    write_line(STDOUT_FILENO, description);
    write_line(log, description);

    // backtrace_symbols_fd symbolises without allocating and puts each frame on a line of its own.
    void *frames[MAXIMUM_BACKTRACE_FRAMES];
    int frame_count = backtrace(frames, MAXIMUM_BACKTRACE_FRAMES);
    if (log >= 0) backtrace_symbols_fd(frames, frame_count, log);

    recording_crash_handler();
    log_file_crash_handler();
    _exit(-1);
}

void initialize_crash_handler()
{
    read_utc_offset();

    // The first backtrace loads the unwinder, which must not happen inside a handler.
    void *frames[MAXIMUM_BACKTRACE_FRAMES];
    backtrace(frames, MAXIMUM_BACKTRACE_FRAMES);

    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof(alternate_stack);
    sigaltstack(&stack, nullptr);

    struct sigaction interrupt {};
    interrupt.sa_handler = interrupt_handler;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);

    // Every crash signal is held off while one is handled, so a second one cannot cut the report short.
    struct sigaction crash {};
    crash.sa_handler = crash_handler;
    crash.sa_flags = SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (int signal_number : crash_signals) sigaddset(&crash.sa_mask, signal_number);
    for (int signal_number : crash_signals) sigaction(signal_number, &crash, nullptr);
}

} // namespace vesk
