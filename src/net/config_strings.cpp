// config_strings.cpp: configuration strings of label=value tokens, and the TCP/IP module's configuration record.

#include "net/config_strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// Keeps the module's settings as text, a flat string of label=value tokens parted by tabs, and
// turns a configuration record into such a string and back. put_token and get_token do the work
// for one token, both finding it through find_token_value, so a label is matched wherever it
// stands. tcp_NMCreateConfig fills a record with defaults and lets read_config_string overwrite
// them. tcp_NMGetConfigLen and tcp_NMGetConfig each rebuild the string in the record's own buffer
// before using it. The record belongs to the caller from a successful create until
// tcp_NMDeleteConfig.
inline constexpr char TOKEN_SEPARATOR = '\t';

// The decimal value of text up to a tab or the end: every character but a digit is skipped, so a sign is lost.
static int32_t atol_tab(const char *text)
{
    // Unsigned, so that too many digits wrap instead of overflowing a signed value: "4294967295"
    // comes back as -1. A value without digits gives 0.
    uint32_t value = 0;
    for (; *text && *text != TOKEN_SEPARATOR; text++) {
        if (*text >= '0' && *text <= '9') value = value * 10 + uint32_t(*text - '0');
    }
    return int32_t(value);
}

// A value found inside a string runs on into the tokens after it, so strlen would count too much;
// for "ab\tc=1" this gives 2.
static int32_t strlen_tab(const char *text)
{
    int32_t length = 0;
    while (text[length] && text[length] != TOKEN_SEPARATOR) length++;
    return length;
}

// Writes the high half of each byte first, so 0x3F becomes "3F". text needs 2 * count + 1 bytes,
// the last for the terminator.
static void hex_to_ascii(const uint8_t *data, int32_t count, char *text)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; i++) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0xF];
    }
    text[2 * count] = 0;
}

// Knows the upper-case digits that hex_to_ascii writes; any other character, lower-case letters
// included, counts as 0.
static uint8_t hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9') return uint8_t(digit - '0');
    if (digit >= 'A' && digit <= 'F') return uint8_t(digit - 'A' + 10);
    return 0;
}

// An odd number of digits is refused.
static bool ascii_to_hex(const char *text, int32_t length, uint8_t *data)
{
    // Tested before the loop, so a refused value leaves data untouched.
    if (length % 2) {
        debug_printf("ascii_to_hex: odd number of digits (%d)", (int)length);
        return false;
    }
    for (int32_t i = 0; i < length / 2; i++) {
        data[i] = uint8_t((hex_digit_value(text[2 * i]) << 4) | hex_digit_value(text[2 * i + 1]));
    }
    return true;
}

// The value of the token at token when its name is exactly label, else null.
static const char *token_value(const char *token, const char *label)
{
    size_t label_length = strlen(label);
    // The '=' test keeps a label from matching a longer name that starts with it: "game" does not
    // find "gameID=5". It runs only after the whole label has matched, so it never reads past the
    // terminator.
    if (strncmp(token, label, label_length) != 0 || token[label_length] != '=') return nullptr;
    return token + label_length + 1;
}

// The token after the one at token, or null at the end of the string.
static const char *next_token(const char *token)
{
    const char *tab = strchr(token, TOKEN_SEPARATOR);
    return tab ? tab + 1 : nullptr;
}

// The first token with the label wins if there are several. The result points into string and is
// ended by a tab or the terminator; the *token test stops the walk after a trailing tab.
static const char *find_token_value(const char *string, const char *label)
{
    for (const char *token = string; token && *token; token = next_token(token)) {
        if (const char *value = token_value(token, label)) return value;
    }
    return nullptr;
}

// Replaces the value of a token that exists, else appends a new one. maximum_length does not count
// the terminator, so the buffer needs one byte more. Every size test comes before the first write,
// so a refusal leaves string as it was. data_length is not looked at for text, which must be
// null-terminated.
bool put_token(char *string, int32_t maximum_length, const char *label, int32_t kind, const void *data,
    int32_t data_length)
{
    char value[2 * MAXIMUM_HEX_TOKEN_BYTES + 1];
    switch (kind) {
    case _token_text: {
        const char *text = static_cast<const char *>(data);
        if (strlen(text) > size_t(MAXIMUM_TOKEN_VALUE_LENGTH)) return false;
        strlcpy(value, text, sizeof(value));
        break;
    }
    case _token_integer:
        if (data_length < int32_t(sizeof(int32_t))) return false;
        int32_t number;
        // Copied bytewise, since data need not be aligned for a 32-bit read.
        memcpy(&number, data, sizeof(number));
        slprintf(value, sizeof(value), "%ld", long(number));
        break;
    case _token_boolean:
        if (data_length < 1) return false;
        strlcpy(value, *static_cast<const uint8_t *>(data) ? "true" : "false", sizeof(value));
        break;
    case _token_hex:
        if (data_length < 0 || data_length > MAXIMUM_HEX_TOKEN_BYTES) return false;
        hex_to_ascii(static_cast<const uint8_t *>(data), data_length, value);
        break;
    default: return false;
    }

    int32_t string_length = int32_t(strlen(string));
    int32_t value_length = int32_t(strlen(value));
    if (const char *found = find_token_value(string, label)) {
        // Gives a writable pointer to the place found, without casting const away. For example,
        // setting a to 12345 in "a=12\tb=3" has old_length 2 and value_length 5: the length goes
        // from 8 to 11, and the 5 bytes of "\tb=3" and its terminator move up by 3.
        char *old_value = string + (found - string);
        int32_t old_length = strlen_tab(old_value);
        if (string_length + value_length - old_length > maximum_length) return false;
        // The rest, with its terminator, moves to just after the new value.
        memmove(old_value + value_length, old_value + old_length,
            size_t(string_length - (old_value - string)) - size_t(old_length) + 1);
        // Copied without its terminator, which would cut off the tokens that follow.
        memcpy(old_value, value, size_t(value_length));
        return true;
    }

    // The first token gets no tab before it. Adding b=23 to "a=1" needs 3 + 1 + 1 + 1 + 2 = 8
    // characters, the last 1 before the value being the '='.
    int32_t separator = string_length ? 1 : 0;
    int32_t label_length = int32_t(strlen(label));
    if (string_length + separator + label_length + 1 + value_length > maximum_length) return false;
    char *end = string + string_length;
    if (separator) *end++ = TOKEN_SEPARATOR;
    memcpy(end, label, size_t(label_length));
    end += label_length;
    *end++ = '=';
    memcpy(end, value, size_t(value_length) + 1);
    return true;
}

// length holds the room at destination on entry and the bytes written on success, for text with
// the terminator: "abc" needs 4 and reports 4. On failure it keeps its value.
bool get_token(const char *string, const char *label, int32_t kind, void *destination, int32_t *length)
{
    const char *value = find_token_value(string, label);
    if (!value) return false;
    int32_t value_length = strlen_tab(value);
    switch (kind) {
    case _token_text:
        // The terminator needs its byte too.
        if (*length < value_length + 1) return false;
        memcpy(destination, value, size_t(value_length));
        static_cast<char *>(destination)[value_length] = 0;
        *length = value_length + 1;
        return true;
    case _token_integer: {
        if (*length < int32_t(sizeof(int32_t))) return false;
        int32_t number = atol_tab(value);
        memcpy(destination, &number, sizeof(number));
        *length = sizeof(int32_t);
        return true;
    }
    case _token_boolean:
        if (*length < 1) return false;
        *static_cast<uint8_t *>(destination) = value[0] == 't';
        *length = 1;
        return true;
    case _token_hex:
        // An odd digit count rounds down here and is then refused by ascii_to_hex.
        if (*length < value_length / 2) return false;
        if (!ascii_to_hex(value, value_length, static_cast<uint8_t *>(destination))) return false;
        *length = value_length / 2;
        return true;
    default: return false;
    }
}

// Each token is read in this order; a missing, too long or wrong one refuses the string.
static bool read_config_string(NMProtocolConfigPriv *config, const char *string)
{
    int32_t number;
    int32_t length = sizeof(number);
    // Type and version come first, so a string for another module or version is refused before any
    // field of config changes.
    if (!get_token(string, "type", _token_integer, &number, &length) || NMType(number) != kModuleID) return false;
    length = sizeof(number);
    if (!get_token(string, "version", _token_integer, &number, &length) || NMUInt32(number) != kVersion) return false;
    length = sizeof(number);
    if (!get_token(string, "gameID", _token_integer, &number, &length)) return false;
    config->gameID = NMUInt32(number);
    // Set anew before each read, because get_token replaces the room with the size it wrote. A
    // later failure leaves config partly filled; tcp_NMCreateConfig then frees it.
    length = sizeof(config->name);
    if (!get_token(string, "gameName", _token_text, config->name, &length)) return false;
    length = sizeof(number);
    if (!get_token(string, "mode", _token_integer, &number, &length)) return false;
    config->connectionMode = number;
    length = sizeof(config->host_name);
    if (!get_token(string, "IPaddr", _token_text, config->host_name, &length)) return false;
    length = sizeof(number);
    if (!get_token(string, "IPport", _token_integer, &number, &length)) return false;
    int32_t port = number;
    (void)VESK_CHECK(_assertion_plain, port >= 0 && port <= 65535, "port>=0 && port<=65535", nullptr);
    config->port = uint16_t(port);
    return true;
}

NMErr tcp_NMCreateConfig(const char *config_string, NMType game_id, const char *game_name, const void * /*enum_data*/,
    NMUInt32 /*enum_data_len*/, NMConfigRef *config)
{
    // Zeroed memory leaves the name empty when no game_name is given.
    NMProtocolConfigPriv *new_config = static_cast<NMProtocolConfigPriv *>(calloc(1, sizeof(NMProtocolConfigPriv)));
    if (!new_config) return kNMOutOfMemoryErr;
    new_config->gameID = game_id;
    strlcpy(new_config->host_name, "localhost", sizeof(new_config->host_name));
    new_config->cookie = config_cookie;
    new_config->type = kModuleID;
    new_config->version = kVersion;
    // The zero from calloc could be a real socket descriptor, so -1 has to mark that there is
    // none.
    new_config->enumeration_socket = -1;
    // The default port follows from the game id and lies between 1024 and 32759: id 100000 leaves
    // 4792, giving port 5816. A config string replaces it with its IPport.
    new_config->port = uint16_t(game_id % 31736u + 1024u);
    new_config->connectionMode = 3;
    if (game_name) strlcpy(new_config->name, game_name, sizeof(new_config->name));

    if (config_string && !read_config_string(new_config, config_string)) {
        // The caller's config pointer is not set on this path, so the record has to be released
        // here.
        free(new_config);
        return kNMInvalidConfigErr;
    }
    *config = new_config;
    return 0;
}

static void build_config_string_into_config_buffer(NMProtocolConfigPriv *config)
{
    constexpr int32_t maximum_length = MAXIMUM_CONFIG_LENGTH - 1;
    int32_t type = int32_t(config->type);
    int32_t version = int32_t(config->version);
    int32_t game_id = int32_t(config->gameID);
    // Widened to 32 bits, because put_token reads four bytes for an integer.
    int32_t port = config->port;
    char *string = config->buffer;
    // Emptied first, so that each call builds the string anew from the record's present fields.
    string[0] = 0;
    bool built = put_token(string, maximum_length, "type", _token_integer, &type, sizeof(type))
        && put_token(string, maximum_length, "version", _token_integer, &version, sizeof(version))
        && put_token(string, maximum_length, "gameID", _token_integer, &game_id, sizeof(game_id))
        && put_token(string, maximum_length, "gameName", _token_text, config->name, 0)
        && put_token(string, maximum_length, "mode", _token_integer, &config->connectionMode,
            sizeof(config->connectionMode))
        && put_token(string, maximum_length, "IPaddr", _token_text, config->host_name, 0)
        && put_token(string, maximum_length, "IPport", _token_integer, &port, sizeof(port));
    if (!built) debug_printf("build_config_string_into_config_buffer: a token did not fit");
}

// The length leaves out the terminator, so tcp_NMGetConfig has to be given at least one byte more.
NMSInt32 tcp_NMGetConfigLen(NMConfigRef config)
{
    (void)VESK_CHECK(_assertion_plain, config->cookie == config_cookie, "inConfig->cookie==config_cookie", nullptr);
    build_config_string_into_config_buffer(config);
    return NMSInt32(strlen(config->buffer));
}

NMErr tcp_NMGetConfig(NMConfigRef config, char *string, int16_t *length)
{
    (void)VESK_CHECK(_assertion_plain, config->cookie == config_cookie, "inConfig->cookie==config_cookie", nullptr);
    build_config_string_into_config_buffer(config);
    int32_t string_length = int32_t(strlen(config->buffer));
    // A negative length counts as no room, which keeps the size_t conversion below from becoming
    // huge.
    int32_t room = *length > 0 ? *length : 0;
    // A string as long as the buffer would leave no room for its terminator.
    if (string_length >= room) {
        // Fills the whole of the caller's buffer with the start of the string, without a
        // terminator, and leaves length as it was.
        memcpy(string, config->buffer, size_t(room));
        return kNMConfigStringTooSmallErr;
    }
    memcpy(string, config->buffer, size_t(string_length) + 1);
    *length = int16_t(string_length);
    return 0;
}

NMErr tcp_NMDeleteConfig(NMConfigRef config)
{
    (void)VESK_CHECK(_assertion_plain, config->cookie == config_cookie, "inConfig->cookie==config_cookie", nullptr);
    config->cookie = make_tag("bad ");
    free(config);
    return 0;
}

} // namespace vesk
