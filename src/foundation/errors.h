// errors.h: the log file, the error codes with the one pending error, and the soft assertions.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum {
    _error_none,
    _error_unknown,
    _error_user_quit,
    _error_file_system_read,
    _error_file_system_write,
    _error_file_system_open,
    _error_file_system_create,
    _error_file_system_general,
    _error_out_of_memory,
    _error_data_version,
    _error_data_corrupted,
    _error_data_missing,
    _error_data_mismatch,
    _error_array_full,
    _error_fatal_recursion,
    _error_out_of_bounds,
    _error_assertion_failure,
    _error_out_of_sync,
    _error_warning,
    NUMBER_OF_ERROR_MESSAGE_CODES
};

extern const char *const error_message_strings[NUMBER_OF_ERROR_MESSAGE_CODES];

inline constexpr const char LOG_FILE_NAME[] = "vesk_log.txt";
inline constexpr int MAXIMUM_LOG_LINE_LENGTH = 1023;
inline constexpr int MAXIMUM_ERROR_MESSAGE_LENGTH = 255;

bool error_code_is_fatal(int16_t code);

// How failures end. A failure the program can drop back from is reported with error_message and a non-fatal code:
// it stays pending until handle_error takes it, and the caller returns to the menu or the state before. A fatal code
// (see error_code_is_fatal) quits at once through handle_error, which logs the code and exits with it. A failure
// outside the error codes that leaves nothing to go on with (the foundation files or the required patches missing,
// no screen device, a second copy running, a map a state cannot do without) quits through vquit; leaving on purpose
// is bail, or quit_quietly where nothing is to be logged.
struct quit_report {
    int status = 0;                   // the exit status
    const char *box_first = nullptr;  // when given, shown with box_second in a message box, one per line, and
    const char *box_second = nullptr; // logged as one line; while there is no log the box's text goes to standard
                                      // error instead
    const char *reason = nullptr;     // one more line for the log, or null
    boolean closing_line = false;     // ends the log with "Closing Vesk.", as bail does
};
// The log lines name the caller's file and line (vquit) or none (file null). The exit routines still run.
[[noreturn]] void quit_program(const char *file, int line, const quit_report &report);
[[noreturn]] void quit_quietly(int status);
// Formats a log line into the error module's own scratch text (a whole log line long) and returns it; for reasons.
const char *log_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

void initialize_error_state(const char *application_name);
void dispose_error_state();
void write_to_error_file(const char *text, boolean print_date);
void log_message(const char *file, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void error_message(int16_t code, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
bool handle_error();
void set_ignore_errors(boolean ignore);
void reset_error_state();
int16_t pending_error_code();
void debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void alert_user(int16_t type, int16_t resource_number, int16_t error_number, int16_t identifier);

// The log's descriptor, for the crash handler, which may not use buffered output; -1 when there is no log.
int error_file_descriptor();
// Closes the log and keeps it as "vesk_crashlog- <local time>.txt"; safe in a signal handler.
void log_file_crash_handler();

// The assertion forms; each logs with the source file and line of the check and execution goes on.
enum assertion_form {
    _assertion_plain,   // "assert: %s"
    _assertion_vassert, // "vassert: %s - %s"
    _assertion_vwarn,   // "vwarn: %s - %s"
    _assertion_vpause,  // "vpause: %s"
    _assertion_halt,    // "halt"
    _assertion_vhalt,   // "halt: %s"
};
void assertion_failed(assertion_form form, const char *file, int line, const char *expression, const char *message);
// Formats a message into the shared scratch text and returns it.
const char *assertion_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vesk

#define vquit(...) ::vesk::quit_program(__FILE__, __LINE__, ::vesk::quit_report{__VA_ARGS__})

// Each soft assertion logs a failed condition and goes on. The _true forms yield the condition, so that a check
// is written once: if (!vassert_true(index >= 0, "index %d", index)) return NONE; the statement forms are the same
// check with the value dropped. Each stringifies its own argument, so the logged text is the condition as written.
#define VESK_CHECK(form, expression, text, message) \
    (static_cast<bool>(expression) ? true : (::vesk::assertion_failed(form, __FILE__, __LINE__, text, message), false))
#define vesk_assert_true(expression) VESK_CHECK(::vesk::_assertion_plain, expression, #expression, nullptr)
#define vassert_true(expression, ...) \
    VESK_CHECK(::vesk::_assertion_vassert, expression, #expression, ::vesk::assertion_text(__VA_ARGS__))
#define vwarn_true(expression, ...) \
    VESK_CHECK(::vesk::_assertion_vwarn, expression, #expression, ::vesk::assertion_text(__VA_ARGS__))
#define vesk_assert(expression)                                                       \
    do {                                                                              \
        (void)VESK_CHECK(::vesk::_assertion_plain, expression, #expression, nullptr); \
    } while (0)
#define vassert(expression, ...)                                                                                    \
    do {                                                                                                            \
        (void)VESK_CHECK(::vesk::_assertion_vassert, expression, #expression, ::vesk::assertion_text(__VA_ARGS__)); \
    } while (0)
#define vwarn(expression, ...)                                                                                    \
    do {                                                                                                          \
        (void)VESK_CHECK(::vesk::_assertion_vwarn, expression, #expression, ::vesk::assertion_text(__VA_ARGS__)); \
    } while (0)
#define vpause(...)                                                                  \
    ::vesk::assertion_failed(::vesk::_assertion_vpause, __FILE__, __LINE__, nullptr, \
        ::vesk::assertion_text(__VA_ARGS__))
#define halt() ::vesk::assertion_failed(::vesk::_assertion_halt, __FILE__, __LINE__, nullptr, nullptr)
#define vhalt(...) \
    ::vesk::assertion_failed(::vesk::_assertion_vhalt, __FILE__, __LINE__, nullptr, ::vesk::assertion_text(__VA_ARGS__))
