// linux_utilities.h: the thin layer over the operating system: ticks, memory, the working folder, message boxes, the user.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

struct passwd;

namespace vesk {

inline constexpr int TEMPORARY_SIZE = 256;
// The shared scratch text; whoever formats into it uses the result at once.
extern char temporary[TEMPORARY_SIZE];

uint32_t machine_tick_count();
int32_t get_physical_memory_size();
int32_t free_memory();
void initialize_working_directory();
void show_message_box(const char *msg);
// Whether a window can be shown at all: a display is named. Without one, messages go to standard error.
bool windows_can_be_shown();
void get_name_from_system(char *name, int max_length, boolean login_name);
// The name get_name_from_system takes from an account entry (null: none).
void name_from_account_entry(const struct passwd *entry, char *name, int max_length, boolean login_name);
char *getcstr(char *buffer, int16_t resource_number, int16_t string_number);
void kill_screen_saver();

} // namespace vesk
