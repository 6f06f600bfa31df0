// plugin_lookup.cpp: asking the plugin lookup service for a missing plugin's download address, and handing an
// address to the desktop's web browser.

#include "net/plugin_lookup.h"

#include "foundation/cseries.h"

namespace vesk {

static constexpr int32_t MAXIMUM_LOOKUP_ADDRESS_LENGTH = 255;

static struct {
    bool answer_set;
    char answer[MAXIMUM_LOOKUP_ADDRESS_LENGTH + 1];
    int32_t urls_opened;
    char last_url[MAXIMUM_LOOKUP_ADDRESS_LENGTH + 1];
} plugin_lookup;

// Least version: no lookup service is configured yet, so every plugin is "not found" unless a test names the
// address the service would answer.
bool lookup_plugin(const char *, const char *, uint32_t, char *address, int32_t address_size)
{
    if (!address || address_size <= 0) return false;
    if (!plugin_lookup.answer_set) return false;
    strlcpy(address, plugin_lookup.answer, size_t(address_size));
    return true;
}

// Least version: no browser is started yet; the address is recorded, so that the caller's choice can be seen.
void go_to_url(const char *address)
{
    if (!address) return;
    ++plugin_lookup.urls_opened;
    strlcpy(plugin_lookup.last_url, address, sizeof(plugin_lookup.last_url));
}

void set_plugin_lookup_answer(const char *address)
{
    plugin_lookup.answer_set = address != nullptr;
    strlcpy(plugin_lookup.answer, address ? address : "", sizeof(plugin_lookup.answer));
}

int32_t get_urls_opened_count()
{
    return plugin_lookup.urls_opened;
}

const char *get_last_url_opened()
{
    return plugin_lookup.last_url;
}

void reset_plugin_lookup()
{
    plugin_lookup = {};
}

} // namespace vesk
