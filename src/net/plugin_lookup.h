// plugin_lookup.h: asking the plugin lookup service for a missing plugin's download address, and handing an address
// to the desktop's web browser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

inline constexpr int32_t NUMBER_OF_CURL_SYMBOLS = 8;
inline constexpr int32_t NUMBER_OF_CURL_DLL_NAMES = 4;
inline constexpr const char PLUGIN_LOOKUP_USER_AGENT[] = "libcurl-agent/vesk2 (Linux; Build 428)";
// A lookup gives up on a silent service, and on an answer longer than any address.
inline constexpr long PLUGIN_LOOKUP_CONNECT_TIMEOUT_MS = 5000;
inline constexpr long PLUGIN_LOOKUP_TIMEOUT_MS = 15000;
inline constexpr uint32_t MAXIMUM_PLUGIN_LOOKUP_ANSWER = 64 * 1024;

// True and the address (terminated, at most address_size - 1 characters) when the service knows the plugin.
bool lookup_plugin(const char *name, const char *url, uint32_t checksum, char *address, int32_t address_size);
// Opens the address in the desktop's browser and returns at once; a failure to start it is not reported.
void go_to_url(const char *address);

// Loads libcurl and its functions once; true while loaded.
bool init_libcurl();
void dispose_libcurl();

// The answer collector libcurl calls: appends to the answer (a memory_struct), 0 once it cannot or would pass the
// cap, which ends the transfer with the answer empty.
size_t libcurl_write_callback(void *data, size_t size, size_t count, void *answer);

// Test seams.
// For the callers' tests: the lookup's result without a request, the address as given (null: ask the service).
void set_plugin_lookup_answer(const char *address);
// The addresses handed to go_to_url since the last reset, the latest last.
int32_t get_urls_opened_count();
const char *get_last_url_opened();
// Forgets the settings read, the library loaded and the seams set.
void reset_plugin_lookup();
// The library names tried in place of the usual four (null: those), and the two timeouts (0: the usual).
void set_curl_library_names(const char *const *names, int32_t count);
void set_plugin_lookup_timeouts(long connect_ms, long whole_ms);

} // namespace vesk
