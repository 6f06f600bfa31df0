// plugin_lookup.cpp: asking the plugin lookup service for a missing plugin's download address, and handing an
// address to the desktop's web browser.
//
// libcurl is loaded when the first lookup needs it, so that a machine without it only loses the lookup. The answer
// is outside input: it is read only as far as it arrived, and only an address of plain HTTP is taken from it.

#include "net/plugin_lookup.h"

// The form calls are the ones the library has kept since its first versions, so that every library named loads.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "foundation/inifile.h"

namespace vesk {

namespace {

constexpr const char CURL_DISABLED_TEXT[] = "Plugin Lookup and Automatic Update features will be disabled.";
constexpr const char *CURL_DLL_NAMES[NUMBER_OF_CURL_DLL_NAMES] = {"libcurl.so", "libcurl.so.4", "libcurl-gnutls.so.4",
    "libcurl.so.3"};
constexpr const char *CURL_SYMBOL_NAMES[NUMBER_OF_CURL_SYMBOLS] = {"curl_global_init", "curl_global_cleanup",
    "curl_easy_init", "curl_easy_setopt", "curl_easy_perform", "curl_easy_cleanup", "curl_formadd", "curl_formfree"};
constexpr int32_t MAXIMUM_LOOKUP_ADDRESS_LENGTH = 255;

// In the order of the symbol names.
struct CURLFNTABLE {
    CURLcode (*global_init)(long flags);
    void (*global_cleanup)();
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL *handle);
    void (*easy_cleanup)(CURL *handle);
    CURLFORMcode (*formadd)(curl_httppost **first, curl_httppost **last, ...);
    void (*formfree)(curl_httppost *form);
};
static_assert(sizeof(CURLFNTABLE) == NUMBER_OF_CURL_SYMBOLS * sizeof(void *));

struct memory_struct {
    char *memory;
    size_t size; // bytes held with the terminator; 0 when nothing came or growing failed
};

struct {
    CURLFNTABLE CURLfunctions;
    void *library;
    bool settings_read;
    bool curl_available;
    char web_url[1024];
    const char *const *library_names; // null: CURL_DLL_NAMES
    int32_t library_name_count;
    long connect_timeout_ms;
    long timeout_ms;

    bool answer_set;
    char answer[MAXIMUM_LOOKUP_ADDRESS_LENGTH + 1];
    int32_t urls_opened;
    char last_url[MAXIMUM_LOOKUP_ADDRESS_LENGTH + 1];
} plugin_lookup;

// The service's rule for an answer that names a download address.
bool answer_is_address(const char *answer, size_t length)
{
    if (!length) return false;
    if (length >= 9 && !strncmp(answer, "Not found", 9)) return false;
    return length >= 7 && !strncmp(answer, "http://", 7);
}

} // namespace

size_t libcurl_write_callback(void *data, size_t size, size_t count, void *answer)
{
    memory_struct *memory = static_cast<memory_struct *>(answer);
    size_t bytes = size * count;
    if (count && bytes / count != size) bytes = SIZE_MAX;
    size_t held = memory->size ? memory->size - 1 : 0;
    if (bytes > MAXIMUM_PLUGIN_LOOKUP_ANSWER || held + bytes > MAXIMUM_PLUGIN_LOOKUP_ANSWER) {
        memory->size = 0;
        return 0;
    }
    char *grown = static_cast<char *>(realloc(memory->memory, held + bytes + 1));
    if (!grown) {
        memory->size = 0;
        return 0;
    }
    memory->memory = grown;
    memcpy(grown + held, data, bytes);
    grown[held + bytes] = 0;
    memory->size = held + bytes + 1;
    return bytes;
}

bool init_libcurl()
{
    if (plugin_lookup.library) return true;
    const char *const *names = plugin_lookup.library_names ? plugin_lookup.library_names : CURL_DLL_NAMES;
    int32_t name_count = plugin_lookup.library_names ? plugin_lookup.library_name_count : NUMBER_OF_CURL_DLL_NAMES;
    for (int32_t i = 0; i < name_count && !plugin_lookup.library; ++i) {
        // Never unmapped: what the library registered for the process's exit (its TLS back end's handlers, the
        // leak checker's record of its allocations) must find its code still there.
        plugin_lookup.library = dlopen(names[i], RTLD_NOW | RTLD_NODELETE);
        if (plugin_lookup.library) log_message(__FILE__, __LINE__, "CURL: Loaded CURL library '%s'.", names[i]);
    }
    if (!plugin_lookup.library) {
        log_message(__FILE__, __LINE__, "CURL: CURL library not found. %s", CURL_DISABLED_TEXT);
        return false;
    }
    void **slots = reinterpret_cast<void **>(&plugin_lookup.CURLfunctions);
    for (int32_t i = 0; i < NUMBER_OF_CURL_SYMBOLS; ++i) {
        slots[i] = dlsym(plugin_lookup.library, CURL_SYMBOL_NAMES[i]);
        if (!slots[i]) {
            log_message(__FILE__, __LINE__, "CURL: Could not load CURL functions. %s", CURL_DISABLED_TEXT);
            dispose_libcurl();
            return false;
        }
    }
    return true;
}

void dispose_libcurl()
{
    plugin_lookup.CURLfunctions = {};
    if (plugin_lookup.library) dlclose(plugin_lookup.library);
    plugin_lookup.library = nullptr;
}

// The answer the service gave, in memory (empty on any failure).
static void ask_the_service(const char *name, const char *url, uint32_t checksum, memory_struct *answer)
{
    const CURLFNTABLE &curl = plugin_lookup.CURLfunctions;
    curl.global_init(CURL_GLOBAL_ALL);
    char checksum_text[16];
    slprintf(checksum_text, sizeof(checksum_text), "%u", checksum);
    curl_httppost *first = nullptr, *last = nullptr;
    curl.formadd(&first, &last, CURLFORM_COPYNAME, "plugin_name", CURLFORM_COPYCONTENTS, name ? name : "",
        CURLFORM_END);
    curl.formadd(&first, &last, CURLFORM_COPYNAME, "plugin_url", CURLFORM_COPYCONTENTS, url ? url : "", CURLFORM_END);
    curl.formadd(&first, &last, CURLFORM_COPYNAME, "plugin_checksum", CURLFORM_COPYCONTENTS, checksum_text,
        CURLFORM_END);
    if (CURL *handle = curl.easy_init()) {
        curl.easy_setopt(handle, CURLOPT_USERAGENT, PLUGIN_LOOKUP_USER_AGENT);
        curl.easy_setopt(handle, CURLOPT_URL, plugin_lookup.web_url);
        curl.easy_setopt(handle, CURLOPT_HTTPPOST, first);
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, libcurl_write_callback);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, answer);
        // The main thread waits for the answer: a silent service must not hold it, nor a timer signal it.
        curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
            plugin_lookup.connect_timeout_ms ? plugin_lookup.connect_timeout_ms : PLUGIN_LOOKUP_CONNECT_TIMEOUT_MS);
        curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS,
            plugin_lookup.timeout_ms ? plugin_lookup.timeout_ms : PLUGIN_LOOKUP_TIMEOUT_MS);
        curl.easy_perform(handle);
        curl.easy_cleanup(handle);
    }
    curl.formfree(first);
    curl.global_cleanup();
}

bool lookup_plugin(const char *name, const char *url, uint32_t checksum, char *address, int32_t address_size)
{
    if (plugin_lookup.answer_set) {
        if (!address || address_size <= 0) return false;
        strlcpy(address, plugin_lookup.answer, size_t(address_size));
        return true;
    }
    if (!plugin_lookup.settings_read) {
        plugin_lookup.settings_read = true;
        const char *configured = read_plugin_lookup_preferences()->WebUrl;
        strlcpy(plugin_lookup.web_url, configured ? configured : PLUGIN_LOOKUP_DEFAULT_URL,
            sizeof(plugin_lookup.web_url));
        if (strcmp(plugin_lookup.web_url, PLUGIN_LOOKUP_DEFAULT_URL) != 0) {
            log_message(__FILE__, __LINE__, "Using Plugin Lookup URL = %s", plugin_lookup.web_url);
        }
        plugin_lookup.curl_available = init_libcurl();
    }
    if (!plugin_lookup.curl_available) return false;

    memory_struct answer = {};
    ask_the_service(name, url, checksum, &answer);
    bool found = answer.size > 0 && answer_is_address(answer.memory, answer.size - 1);
    if (found && address && address_size > 0) strlcpy(address, answer.memory, size_t(address_size));
    free(answer.memory);
    return found && address && address_size > 0;
}

void go_to_url(const char *address)
{
    if (!address) return;
    ++plugin_lookup.urls_opened;
    strlcpy(plugin_lookup.last_url, address, sizeof(plugin_lookup.last_url));
    // The tool would take an address beginning with a dash for an option of its own.
    if (address[0] == '-') return;
    pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        // The tool runs in a grandchild, so that it is nobody's zombie while the browser stays open.
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", address, static_cast<char *>(nullptr));
            _exit(1);
        }
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

// ---------- test seams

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
    dispose_libcurl();
    plugin_lookup.settings_read = false;
    plugin_lookup.curl_available = false;
    plugin_lookup.library_names = nullptr;
    plugin_lookup.library_name_count = 0;
    plugin_lookup.connect_timeout_ms = 0;
    plugin_lookup.timeout_ms = 0;
    plugin_lookup.answer_set = false;
    plugin_lookup.answer[0] = 0;
    plugin_lookup.urls_opened = 0;
    plugin_lookup.last_url[0] = 0;
}

void set_curl_library_names(const char *const *names, int32_t count)
{
    plugin_lookup.library_names = names;
    plugin_lookup.library_name_count = names ? count : 0;
}

void set_plugin_lookup_timeouts(long connect_ms, long whole_ms)
{
    plugin_lookup.connect_timeout_ms = connect_ms;
    plugin_lookup.timeout_ms = whole_ms;
}

} // namespace vesk
