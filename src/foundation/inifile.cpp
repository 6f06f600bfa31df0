// inifile.cpp: the configuration file: parsed from memory into an iniparser dictionary, read out by section tables.

#include "foundation/inifile.h"

#include <iniparser.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/linux_utilities.h"

namespace vesk {

static constexpr const char INIFILE_FOLDER_NAME[] = "preferences";
static constexpr const char INIFILE_NAME[] = "poweruser.txt";

// iniparser's own line limit; a longer line makes the file unreadable, as it does for iniparser.
static constexpr size_t INI_LINE_SIZE = 1024;
static constexpr size_t INI_KEY_SIZE = 2 * INI_LINE_SIZE + 16;

// Every value of a key is also kept under the key, a line feed and its number in file order; the parser
// never puts a line feed into a key, so these names cannot meet a key of the file.
static constexpr char INI_OCCURRENCE_SEPARATOR = '\n';

struct inifile_globals_data {
    dictionary *dict;
    bool exit_routine_registered;
};

static inifile_globals_data inifile_globals;

/* ---------- parsing */

static char *strip(char *text)
{
    while (isspace(byte(*text))) ++text;
    size_t length = strlen(text);
    while (length > 0 && isspace(byte(text[length - 1]))) text[--length] = 0;
    return text;
}

static void lower_case(char *text)
{
    for (; *text; ++text) *text = char(tolower(byte(*text)));
}

static void occurrence_key(char *buffer, size_t size, const char *key, int32_t index)
{
    slprintf(buffer, size, "%s%c%d", key, INI_OCCURRENCE_SEPARATOR, (int)index);
}

// The dictionary as it is parsed. iniparser's own dictionary finds a key by a scan, so filling it a line at a time
// costs the square of the file's length; this one keeps a hashed index, and makes the iniparser dictionary at
// the end, with the same entries in the same order as setting them one by one would.
struct parsed_entry {
    std::string key;
    std::optional<std::string> value;
};

struct parsed_dictionary {
    std::vector<parsed_entry> entries;
    std::unordered_map<std::string, size_t> index;
    std::unordered_map<std::string, int32_t> occurrences; // values stored so far under each key
};

// As dictionary_set: a known key has its value replaced where it stands, a new key goes at the end.
static void set_entry(parsed_dictionary *parsed, const std::string &key, const char *value)
{
    std::optional<std::string> stored;
    if (value) stored = value;
    auto [found, added] = parsed->index.emplace(key, parsed->entries.size());
    if (added) {
        parsed->entries.push_back({key, std::move(stored)});
    } else {
        parsed->entries[found->second].value = std::move(stored);
    }
}

static void store_value(parsed_dictionary *parsed, const char *key, const char *value)
{
    char occurrence[INI_KEY_SIZE + 16];
    occurrence_key(occurrence, sizeof(occurrence), key, parsed->occurrences[key]++);
    // The key itself keeps the last value, as iniparser's own loader leaves it.
    set_entry(parsed, key, value);
    set_entry(parsed, occurrence, value);
}

static char *copy_text(const std::string &text)
{
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The entries moved into an iniparser dictionary, which frees them itself; null when memory runs out.
static dictionary *make_dictionary(const parsed_dictionary &parsed)
{
    dictionary *dict = dictionary_new(parsed.entries.size());
    if (!dict) return nullptr;
    for (const parsed_entry &entry : parsed.entries) {
        int slot = dict->n;
        dict->key[slot] = copy_text(entry.key);
        dict->val[slot] = entry.value ? copy_text(*entry.value) : nullptr;
        dict->hash[slot] = dictionary_hash(entry.key.c_str());
        dict->n = slot + 1;
        if (!dict->key[slot] || (entry.value && !dict->val[slot])) {
            dictionary_del(dict);
            return nullptr;
        }
    }
    return dict;
}

// One logical line, already joined; false for a line that is none of empty, comment, section or key.
static bool parse_line(parsed_dictionary *parsed, char *input, char *section)
{
    char *line = strip(input);
    size_t length = strlen(line);
    if (length == 0 || line[0] == '#' || line[0] == ';') return true;

    if (line[0] == '[' && line[length - 1] == ']') {
        char *close = strchr(line + 1, ']');
        *close = 0;
        char *name = strip(line + 1);
        if (*name) {
            memmove(section, name, strlen(name) + 1);
            lower_case(section);
        }
        set_entry(parsed, section, nullptr);
        return true;
    }

    char *equals = strchr(line, '=');
    if (!equals || equals == line) return false;
    *equals = 0;
    char *key = strip(line);
    lower_case(key);

    char *value = equals + 1;
    while (isspace(byte(*value))) ++value;
    char quote = *value;
    if ((quote == '"' || quote == '\'') && value[1] && value[1] != quote) {
        // A quoted value keeps its spaces and may hold comment characters.
        ++value;
        char *end = strchr(value, quote);
        if (end) *end = 0;
    } else {
        value[strcspn(value, ";#")] = 0;
        value = strip(value);
        if (strcmp(value, "\"\"") == 0 || strcmp(value, "''") == 0) value[0] = 0;
    }

    char full_key[INI_KEY_SIZE];
    slprintf(full_key, sizeof(full_key), "%s:%s", section, key);
    store_value(parsed, full_key, value);
    return true;
}

dictionary *inifile_parse_text(const char *text)
{
    if (!text) return nullptr;
    parsed_dictionary parsed;

    char line[INI_LINE_SIZE + 1];
    char section[INI_LINE_SIZE + 1] = "";
    size_t joined = 0; // characters kept from lines that ended with a backslash
    bool parsed_ok = true;
    const char *next = text;
    while (*next && parsed_ok) {
        const char *end = strchr(next, '\n');
        size_t length = end ? size_t(end - next) : strlen(next);
        if (joined + length > INI_LINE_SIZE) {
            parsed_ok = false;
            break;
        }
        memcpy(line + joined, next, length);
        line[joined + length] = 0;
        next += length + (end ? 1 : 0);

        size_t line_length = joined + length;
        while (line_length > 0 && isspace(byte(line[line_length - 1]))) line[--line_length] = 0;
        if (line_length > 0 && line[line_length - 1] == '\\') {
            joined = line_length - 1;
            continue;
        }
        joined = 0;
        parsed_ok = parse_line(&parsed, line, section);
    }
    if (parsed_ok && joined > 0) {
        line[joined] = 0;
        parsed_ok = parse_line(&parsed, line, section);
    }

    return parsed_ok ? make_dictionary(parsed) : nullptr;
}

const char **iniparser_getstringlist(const dictionary *dict, const char *key, int32_t *count)
{
    if (count) *count = 0;
    if (!dict || !key) return nullptr;

    char lower_key[INI_KEY_SIZE];
    strlcpy(lower_key, key, sizeof(lower_key));
    lower_case(lower_key);

    char occurrence[INI_KEY_SIZE + 16];
    int32_t found = 0;
    for (;; ++found) {
        occurrence_key(occurrence, sizeof(occurrence), lower_key, found);
        if (!dictionary_get(dict, occurrence, nullptr)) break;
    }
    if (found == 0) return nullptr;

    const char **list = static_cast<const char **>(malloc(sizeof(const char *) * size_t(found)));
    if (!list) return nullptr;
    for (int32_t index = 0; index < found; ++index) {
        occurrence_key(occurrence, sizeof(occurrence), lower_key, index);
        list[index] = dictionary_get(dict, occurrence, nullptr);
    }
    if (count) *count = found;
    return list;
}

/* ---------- loading */

void inifile_free()
{
    if (inifile_globals.dict) iniparser_freedict(inifile_globals.dict);
    inifile_globals.dict = nullptr;
}

void inifile_load()
{
    if (!inifile_globals.exit_routine_registered) {
        atexit(inifile_free);
        inifile_globals.exit_routine_registered = true;
    }

    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, INIFILE_FOLDER_NAME);
    file_reference_set_name(&file, INIFILE_NAME);

    const char *result;
    if (!file_exists(&file)) {
        result = "not found.";
    } else {
        int32_t size = 0;
        char *text = static_cast<char *>(file_read_into_memory(&file, &size));
        // An earlier dictionary gives way only to a file that exists: without one, what was loaded stays.
        inifile_free();
        if (text) {
            // The block has zero bytes after the data, so the text stays terminated after this newline.
            text[size] = '\n';
            inifile_globals.dict = inifile_parse_text(text);
            free(text);
        }
        result = inifile_globals.dict ? "OK." : "error!";
    }
    log_message(nullptr, 0, "Loading %s... %s", INIFILE_NAME, result);
}

// Least version: nothing changes the settings yet, so there is nothing to write back.
void inifile_save()
{
}

void inifile_writesec(ini_section *section)
{
    (void)section;
}

/* ---------- sections */

// A number only when the whole value is one; anything else leaves the default.
static bool convert_integer(const char *text, int32_t *value)
{
    if (!text || !*text) return false;
    char *end;
    errno = 0;
    long long number = strtoll(text, &end, 0);
    if (errno || *end || number < INT32_MIN || number > int64_t(UINT32_MAX)) return false;
    *value = int32_t(uint32_t(number));
    return true;
}

static bool convert_double(const char *text, double *value)
{
    if (!text || !*text) return false;
    char *end;
    errno = 0;
    double number = strtod(text, &end);
    if (errno || *end) return false;
    *value = number;
    return true;
}

static void free_string_list(ini_slist **field)
{
    if (*field) {
        free((*field)->list);
        free(*field);
        *field = nullptr;
    }
}

int inifile_readsec(ini_section *section)
{
    vesk_assert(section);
    if (!section) return 0;
    if (section->default_proc) section->default_proc(section->default_value);

    dictionary *dict = inifile_globals.dict;
    for (const ini_entry *entry = section->definition; entry && entry->key; ++entry) {
        slprintf(temporary, TEMPORARY_SIZE, "%s:%s", section->secname, entry->key);
        byte *field = static_cast<byte *>(section->current_value) + entry->offset;
        const byte *fallback = static_cast<const byte *>(section->default_value) + entry->offset;
        const char *text = iniparser_getstring(dict, temporary, nullptr);

        switch (entry->type) {
        case ini_bool: {
            boolean value;
            memcpy(&value, fallback, sizeof(value));
            value = iniparser_getboolean(dict, temporary, value);
            memcpy(field, &value, sizeof(value));
            break;
        }
        case ini_int: {
            int32_t value;
            memcpy(&value, fallback, sizeof(value));
            convert_integer(text, &value);
            memcpy(field, &value, sizeof(value));
            break;
        }
        case ini_float: {
            float default_value;
            memcpy(&default_value, fallback, sizeof(default_value));
            double value = default_value;
            float stored = convert_double(text, &value) ? float(value) : default_value;
            memcpy(field, &stored, sizeof(stored));
            break;
        }
        case ini_double: {
            double value;
            memcpy(&value, fallback, sizeof(value));
            convert_double(text, &value);
            memcpy(field, &value, sizeof(value));
            break;
        }
        case ini_string: {
            const char *value;
            memcpy(&value, fallback, sizeof(value));
            if (text) value = text;
            memcpy(field, &value, sizeof(value));
            break;
        }
        case ini_list_of_strings: {
            ini_slist *list;
            memcpy(&list, field, sizeof(list));
            free_string_list(&list);
            if (dict) {
                list = static_cast<ini_slist *>(malloc(sizeof(ini_slist)));
                if (list) list->list = iniparser_getstringlist(dict, temporary, &list->list_size);
            }
            memcpy(field, &list, sizeof(list));
            break;
        }
        default: halt(); break;
        }
    }

    return section->verify_proc ? section->verify_proc(section->current_value) : 0;
}

void inifile_freesec(ini_section *section)
{
    vesk_assert(section);
    if (!section) return;
    for (const ini_entry *entry = section->definition; entry && entry->key; ++entry) {
        switch (entry->type) {
        case ini_bool:
        case ini_int:
        case ini_float:
        case ini_double:
        case ini_string: break;
        case ini_list_of_strings: {
            ini_slist *list;
            byte *field = static_cast<byte *>(section->current_value) + entry->offset;
            memcpy(&list, field, sizeof(list));
            free_string_list(&list);
            memcpy(field, &list, sizeof(list));
            break;
        }
        default: halt(); break;
        }
    }
}

/* ---------- the sections of the subsystems */

// The true defaults of the OpenGL section are all bits set, as its reader expects.
static constexpr boolean INI_TRUE_DEFAULT = -1;

static ui_preferences ui_preferences_current;
static ui_preferences ui_preferences_default = {false};
static const ini_entry ui_preferences_definition[] = {
    {"DebugControlBounds", ini_bool, offsetof(ui_preferences, DebugControlBounds)},
    {nullptr, ini_bool, 0},
};
ini_section ui_preferences_section = {"UI", nullptr, nullptr, ui_preferences_definition, &ui_preferences_current,
    &ui_preferences_default};

static opengl_preferences gl_prefs;
static opengl_preferences gl_prefs_default = {
    0,                // ClearColor
    false,            // ErasePreviousFrame
    8,                // MaxAnisotropy
    1,                // MSAASamples
    INI_TRUE_DEFAULT, // ReuseContext
    INI_TRUE_DEFAULT, // UseAppleClientStorage
    -0.5f,            // TextureLodBias
    INI_TRUE_DEFAULT, // UseDepthTest
    INI_TRUE_DEFAULT, // UseMipMaps
    INI_TRUE_DEFAULT, // UseNPO2Textures
    INI_TRUE_DEFAULT, // UseShaders
    INI_TRUE_DEFAULT, // UpdateCMapChunked
    INI_TRUE_DEFAULT, // UseCMapTiles
};
static const ini_entry gl_prefs_definition[] = {
    {"ClearColor", ini_int, offsetof(opengl_preferences, ClearColor)},
    {"ErasePreviousFrame", ini_bool, offsetof(opengl_preferences, ErasePreviousFrame)},
    {"MaxAnisotropy", ini_int, offsetof(opengl_preferences, MaxAnisotropy)},
    {"MSAASamples", ini_int, offsetof(opengl_preferences, MSAASamples)},
    {"ReuseContext", ini_bool, offsetof(opengl_preferences, ReuseContext)},
    {"UseAppleClientStorage", ini_bool, offsetof(opengl_preferences, UseAppleClientStorage)},
    {"TextureLodBias", ini_float, offsetof(opengl_preferences, TextureLodBias)},
    {"UseDepthTest", ini_bool, offsetof(opengl_preferences, UseDepthTest)},
    {"UseNPO2Textures", ini_bool, offsetof(opengl_preferences, UseNPO2Textures)},
    {"UseMipMaps", ini_bool, offsetof(opengl_preferences, UseMipMaps)},
    {"UseShaders", ini_bool, offsetof(opengl_preferences, UseShaders)},
    {"UpdateCMapChunked", ini_bool, offsetof(opengl_preferences, UpdateCMapChunked)},
    {"UseCMapTiles", ini_bool, offsetof(opengl_preferences, UseCMapTiles)},
    {nullptr, ini_bool, 0},
};
ini_section opengl_preferences_section = {"Renderer.OpenGL", nullptr, nullptr, gl_prefs_definition, &gl_prefs,
    &gl_prefs_default};

static plugin_lookup_preferences plugin_lookup_preferences_current;
static plugin_lookup_preferences plugin_lookup_preferences_default = {PLUGIN_LOOKUP_DEFAULT_URL};
static const ini_entry plugin_lookup_preferences_definition[] = {
    {"WebUrl", ini_string, offsetof(plugin_lookup_preferences, WebUrl)},
    {nullptr, ini_bool, 0},
};
ini_section plugin_lookup_preferences_section = {"Net.PluginLookup", nullptr, nullptr,
    plugin_lookup_preferences_definition, &plugin_lookup_preferences_current, &plugin_lookup_preferences_default};

static net_hosting_preferences net_hosting_preferences_current;
static net_hosting_preferences net_hosting_preferences_default = {DEFAULT_GAME_HOSTING_PORT};
static const ini_entry net_hosting_preferences_definition[] = {
    {"PortNumber", ini_int, offsetof(net_hosting_preferences, PortNumber)},
    {nullptr, ini_bool, 0},
};
ini_section net_hosting_preferences_section = {"Net.Hosting", nullptr, nullptr, net_hosting_preferences_definition,
    &net_hosting_preferences_current, &net_hosting_preferences_default};

const ui_preferences *read_ui_preferences()
{
    inifile_readsec(&ui_preferences_section);
    return &ui_preferences_current;
}

opengl_preferences *opengl_preferences_defaults()
{
    return &gl_prefs_default;
}

const opengl_preferences *read_opengl_preferences()
{
    inifile_readsec(&opengl_preferences_section);
    return &gl_prefs;
}

const plugin_lookup_preferences *read_plugin_lookup_preferences()
{
    inifile_readsec(&plugin_lookup_preferences_section);
    return &plugin_lookup_preferences_current;
}

const net_hosting_preferences *read_net_hosting_preferences()
{
    inifile_readsec(&net_hosting_preferences_section);
    return &net_hosting_preferences_current;
}

} // namespace vesk
