// plugin_lookup.h: asking the plugin lookup service for a missing plugin's download address, and handing an address
// to the desktop's web browser.
#pragma once

#include <cstdint>

namespace vesk {

// True and the address (terminated, at most address_size - 1 characters) when the service knows the plugin.
bool lookup_plugin(const char *name, const char *url, uint32_t checksum, char *address, int32_t address_size);
// Opens the address in the desktop's browser and returns at once; a failure to start it is not reported.
void go_to_url(const char *address);

// For tests: the address the service answers (null: "not found"), and the addresses handed to go_to_url since the
// last reset, the latest last.
void set_plugin_lookup_answer(const char *address);
int32_t get_urls_opened_count();
const char *get_last_url_opened();
void reset_plugin_lookup();

} // namespace vesk
