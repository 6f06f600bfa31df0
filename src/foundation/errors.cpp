// errors.cpp: the log file, the pending error and its handling, and the soft assertions.

#include "foundation/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "foundation/build_version.h"
#include "foundation/crash_handler.h"
#include "foundation/linux_utilities.h"
#include "foundation/system_info.h"
#include "foundation/upcalls.h"

namespace vesk {

// Writes one text log and tracks at most one pending error, both kept behind error_globals, which
// is null until initialize_error_state allocates it. Text from log_message, error_message and the
// soft assertions goes through write_to_error_file, which drops it while no log is open.
// error_message also records a code: a non-fatal one waits until handle_error takes it or
// reset_error_state drops it, while a fatal one leads through handle_error to exit. The table here
// is indexed by code, so its order must follow the enum in errors.h.
const char *const error_message_strings[NUMBER_OF_ERROR_MESSAGE_CODES] = {
    "None",
    "Unknown",
    "User Quit or Cancel",
    "File system Read",
    "File system Write",
    "File system Open",
    "File system Create",
    "File system General",
    "Out of Memory",
    "Data Version Mismatch",
    "Data Corrupted",
    "Data Missing",
    "Data Mismatch",
    "Array Full",
    "Fatal Recursion",
    "Array Out of Bounds",
    "Assertion Failure",
    "Out of Sync",
    "Warning",
};

// Allocated zeroed and not freed by dispose_error_state, so that exit routines running later can
// still read it; debug_file alone tells whether the log is open.
struct error_globals_data {
    int16_t code;
    // Held while handle_error is at work, and left set when a fatal code ends the program, because
    // exit routines may report errors of their own.
    boolean recursion_lock;
    // Keeps non-fatal codes from becoming pending; their text is still logged. handle_error clears
    // it when it takes an error.
    boolean ignore;
    FILE *debug_file;
};

static error_globals_data *error_globals;
// The log's descriptor, kept apart from the stream so that a signal handler can read it without stdio.
static int error_file_descriptor_value = -1;

bool error_code_is_fatal(int16_t code)
{
    // These are codes 8, 16 and 17. _error_fatal_recursion (14) is not among them, so it stays
    // pending like the other non-fatal codes.
    return code == _error_out_of_memory || code == _error_assertion_failure || code == _error_out_of_sync;
}

// Source paths are logged from after their last backslash; forward slashes are kept.
static const char *logged_file_name(const char *file)
{
    const char *backslash = strrchr(file, '\\');
    return backslash ? backslash + 1 : file;
}

void initialize_error_state(const char *application_name)
{
    vesk_assert(sys_info.initialized);

    error_globals = static_cast<error_globals_data *>(calloc(1, sizeof(error_globals_data)));
    if (!error_globals) quit_quietly(-1);

    // Mode "w" empties the log of the run before. If the file cannot be opened the program goes on
    // without a log: debug_file is null and write_to_error_file returns early.
    error_globals->debug_file = fopen(LOG_FILE_NAME, "w");
    error_file_descriptor_value = error_globals->debug_file ? fileno(error_globals->debug_file) : -1;
    // exit calls its routines in reverse order of registration, so those registered after this one
    // can still write to the log.
    atexit(dispose_error_state);

    char system_name[64];
    get_system_name(system_name, sizeof(system_name));
    char banner[MAXIMUM_LOG_LINE_LENGTH + 1];
    slprintf(banner, sizeof(banner), "\n%s %s running under %s ----------------------------------------------\n",
        application_name, BUILD_TEXT, system_name);
    write_to_error_file(banner, true);

    error_globals->code = _error_none;
    error_globals->recursion_lock = false;
    error_globals->ignore = false;
}

void dispose_error_state()
{
    // A second call finds debug_file null and does nothing, so the exit routine may follow an
    // explicit call.
    if (error_globals && error_globals->debug_file) {
        // Withdrawn before fclose, so that a signal arriving in between does not find a descriptor
        // that is already closed.
        error_file_descriptor_value = -1;
        fclose(error_globals->debug_file);
        error_globals->debug_file = nullptr;
    }
}

void write_to_error_file(const char *text, boolean print_date)
{
    if (!error_globals || !error_globals->debug_file || !text) return;

    if (print_date) {
        time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        fprintf(error_globals->debug_file, "%04d-%02d-%02d %02d:%02d:%02d  ", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    fputs(text, error_globals->debug_file);
    // Flushing every write hands the last lines to the system even if the program dies next, and
    // log_file_crash_handler needs the stream's buffer to be empty.
    fflush(error_globals->debug_file);
}

static void vlog_message(const char *file, int line, const char *format, va_list arguments)
{
    char text[MAXIMUM_LOG_LINE_LENGTH + 1];
    char log_line[MAXIMUM_LOG_LINE_LENGTH + 1];

    // The caller's text is formatted first and then wrapped with the source prefix and newline.
    // Both buffers are locals, so a result of log_text or assertion_text passed as an argument is
    // not overwritten here.
    vslprintf(text, sizeof(text), format, arguments);
    if (file) {
        slprintf(log_line, sizeof(log_line), "%s, line #%d: %s\n", logged_file_name(file), line, text);
    } else {
        slprintf(log_line, sizeof(log_line), "%s\n", text);
    }
    write_to_error_file(log_line, false);
}

void log_message(const char *file, int line, const char *format, ...)
{
    if (!format) return;
    va_list arguments;
    va_start(arguments, format);
    vlog_message(file, line, format, arguments);
    va_end(arguments);
}

void error_message(int16_t code, const char *file, int line, const char *format, ...)
{
    vesk_assert(code!=_error_none);
    // An unknown code would index past the table of log texts.
    if (!vassert_true(code >= 0 && code < NUMBER_OF_ERROR_MESSAGE_CODES, "error code %d", (int)code)) {
        code = _error_unknown;
    }
    if (!error_globals) return;

    bool fatal = error_code_is_fatal(code);
    // Ignoring errors swallows only the non-fatal ones: a fatal error still ends the program.
    if (!error_globals->ignore || fatal) {
        // A fatal code replaces whatever is pending; a non-fatal one is kept only when nothing is.
        // With 11 (_error_data_missing) pending, a report of 3 (_error_file_system_read) leaves
        // 11, while 8 (_error_out_of_memory) takes its place.
        if (fatal || error_globals->code == _error_none) error_globals->code = code;
    }

    // A null format logs nothing, but the code recorded above still counts.
    if (format) {
        char message[MAXIMUM_ERROR_MESSAGE_LENGTH + 1];
        va_list arguments;
        va_start(arguments, format);
        vslprintf(message, sizeof(message), format, arguments);
        va_end(arguments);

        char message_line[MAXIMUM_ERROR_MESSAGE_LENGTH + 1];
        slprintf(message_line, sizeof(message_line), "%s\n", message);

        if (file) {
            char log_line[MAXIMUM_LOG_LINE_LENGTH + 1];
            int16_t pending = error_globals->code;
            if (pending == _error_assertion_failure) {
                slprintf(log_line, sizeof(log_line), "%s in %s, line #%d: %s", fatal ? "halt" : "pause",
                    logged_file_name(file), line, message_line);
            } else {
                slprintf(log_line, sizeof(log_line), "Error: %s in %s, line #%d: %s", error_message_strings[pending],
                    logged_file_name(file), line, message_line);
            }
            write_to_error_file(log_line, false);
        } else {
            write_to_error_file(message_line, false);
        }
    }

    // Comes last so that the message is in the log before the program ends.
    if (fatal) handle_error();
}

bool handle_error()
{
    if (!error_globals || error_globals->code == _error_none) return false;
    // Reached when an exit routine reports a fatal error while the program is already ending;
    // returning avoids a second call of exit.
    if (error_globals->recursion_lock) {
        debug_printf("handle_error: recursion");
        return false;
    }

    error_globals->recursion_lock = true;
    int16_t code = error_globals->code;
    if (error_code_is_fatal(code)) {
        log_message(nullptr, -1, "handle_error: exiting with code %d", (int)code);
        // Does not return. The code itself is the exit status, so running out of memory ends the
        // program with 8.
        quit_quietly(code);
    }

    error_globals->code = _error_none;
    error_globals->ignore = false;
    error_globals->recursion_lock = false;
    return true;
}

void quit_program(const char *file, int line, const quit_report &report)
{
    if (report.box_first) {
        char text[MAXIMUM_LOG_LINE_LENGTH + 1];
        const char *second = report.box_second ? report.box_second : "";
        const char *separator = report.box_second ? "\n" : "";
        slprintf(text, sizeof(text), "%s%s%s\n", report.box_first, separator, second);
        show_message_box(text);
        if (error_globals) {
            log_message(file, line, "%s%s%s", report.box_first, report.box_second ? " " : "", second);
        } else {
            fputs(text, stderr);
        }
    }
    // The reason is passed as an argument, not as the format, so percent signs in it are printed
    // as they stand.
    if (report.reason) log_message(file, line, "%s", report.reason);
    // With no box and no window the log alone would tell why: a user at a terminal reads it there.
    if (report.reason && !report.box_first && !windows_can_be_shown()) {
        fprintf(stderr, "%s\n", report.reason);
        fflush(stderr);
    }
    if (report.closing_line) log_message(nullptr, -1, "Closing Vesk.");
    quit_quietly(report.status);
}

const char *log_text(const char *format, ...)
{
    // Static so that the text outlives the call; the next call overwrites it, so only one result
    // can be in use at a time.
    static char text[MAXIMUM_LOG_LINE_LENGTH + 1];
    va_list arguments;
    va_start(arguments, format);
    vslprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

void quit_quietly(int status)
{
    exit(status);
}

void set_ignore_errors(boolean ignore)
{
    if (error_globals) error_globals->ignore = ignore;
}

void reset_error_state()
{
    if (!error_globals) return;
    // Forgets the pending error without handling it. recursion_lock is left alone, since it
    // belongs to a handle_error in progress.
    error_globals->code = _error_none;
    error_globals->ignore = false;
}

int16_t pending_error_code()
{
    return error_globals ? error_globals->code : int16_t(_error_none);
}

void debug_printf(const char *format, ...)
{
    (void)format;
}

void alert_user(int16_t type, int16_t resource_number, int16_t error_number, int16_t identifier)
{
    (void)type;
    log_message(__FILE__, __LINE__, "Alerting user for resource number:%d error number:%d identifier:%d",
        (int)resource_number, (int)error_number, (int)identifier);
}

int error_file_descriptor()
{
    return error_file_descriptor_value;
}

// Runs inside the crash handler, so it closes the descriptor rather than the stream (fclose is not
// signal-safe); the stream's buffer is empty, as every write is flushed, and the process ends right after.
void log_file_crash_handler()
{
    // Only a log this run has open is its crash log; an earlier run's file stays as it is.
    if (!error_globals || !error_globals->debug_file) return;
    // Cleared first, so that a later write or dispose_error_state does not use the stream once its
    // descriptor is closed.
    error_globals->debug_file = nullptr;
    close(error_file_descriptor_value);
    error_file_descriptor_value = -1;

    char crash_log_name[MAXIMUM_LOG_LINE_LENGTH + 1];
    crash_time_name("vesk_crashlog- ", ".txt", crash_log_name, sizeof(crash_log_name));
    rename(LOG_FILE_NAME, crash_log_name);
}

const char *assertion_text(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // An argument that itself points into temporary would be overwritten while it is read. The
    // checking macros evaluate this call only after their condition has failed.
    vslprintf(temporary, CSPRINTF_BUFFER_SIZE, format, arguments);
    va_end(arguments);
    return temporary;
}

// Returns after logging, even for the halt forms, so the caller must deal with the failed
// condition itself. When error_message is given code 40, the text logged is "vassert: error code
// 40 - code >= 0 && code < NUMBER_OF_ERROR_MESSAGE_CODES".
void assertion_failed(assertion_form form, const char *file, int line, const char *expression, const char *message)
{
    game_triggered_assert();
    switch (form) {
    case _assertion_plain: log_message(file, line, "assert: %s", expression); break;
    case _assertion_vassert: log_message(file, line, "vassert: %s - %s", message, expression); break;
    case _assertion_vwarn: log_message(file, line, "vwarn: %s - %s", message, expression); break;
    case _assertion_vpause: log_message(file, line, "vpause: %s", message); break;
    case _assertion_halt: log_message(file, line, "halt"); break;
    case _assertion_vhalt: log_message(file, line, "halt: %s", message); break;
    }
}

} // namespace vesk
