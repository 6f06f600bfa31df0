// game_preferences.cpp: the game preference record "game 2", its defaults and check, the visited levels and the
// gore-filter lock.

#include "foundation/game_preferences.h"

#include <sha2.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/preferences.h"
#include "foundation/upcalls.h"

namespace vesk {

// Keeps the one game preference record in memory and passes it to the preferences layer through a
// descriptor that names its default and verify handlers. Initialisation reads the record, raises
// its run count and writes it back; later changes to the lock or the visited levels edit the
// global record and write it out at once. The lock password is kept as a salted SHA-256 digest in
// printable text, and plain text found in the field is turned into one when the record is verified
// or the password is matched. Visited levels are pairs of mesh tag and plugin checksum, so the
// same tag under two plugins counts as two levels.
game_preferences_data game_preferences;

// The data pointer starts null, which initialize_game_preferences takes to mean that nothing has
// been loaded yet.
static preferences_globals game_preferences_globals = {
    .name = "game 2",
    .size = int32_t(sizeof(game_preferences_data)),
    .version_number = GAME_PREFERENCES_VERSION_NUMBER,
    .default_preferences = default_game_preferences,
    .verify_preferences = verify_game_preferences,
    .byte_swapping_data = game_preferences_data_codes,
    .code = PREFERENCES_GLOBALS_VERSION_CODE,
    .storage = &game_preferences,
    .data = nullptr,
};

static game_preferences_data *record_of(preferences_globals *preferences)
{
    // The default and verify handlers use this result without a null test, so data must point to a
    // record before either runs.
    return static_cast<game_preferences_data *>(preferences->data);
}

/* ---------- the gore-filter lock */

// "sha256$", the salt, "$", the digest of salt and password: 7 + 12 + 1 + 43 characters, all printable.
static constexpr char PASSWORD_DIGEST_PREFIX[] = "sha256$";
static constexpr int PASSWORD_DIGEST_PREFIX_LENGTH = int(sizeof(PASSWORD_DIGEST_PREFIX)) - 1;
static constexpr int PASSWORD_SALT_BYTES = 9;
// Nine bytes are 72 bits, exactly 12 characters of 6 bits, so the salt leaves no bits over.
static constexpr int PASSWORD_SALT_LENGTH = PASSWORD_SALT_BYTES / 3 * 4;
// Rounds up: 32 bytes give (128 + 2) / 3 = 43 characters, the last carrying only 4 bits of the
// hash.
static constexpr int PASSWORD_HASH_LENGTH = (SHA256_DIGEST_LENGTH * 4 + 2) / 3;
static constexpr int PASSWORD_DIGEST_LENGTH = PASSWORD_DIGEST_PREFIX_LENGTH + PASSWORD_SALT_LENGTH + 1
    + PASSWORD_HASH_LENGTH;
// The digest and its terminating zero must fill the record's field exactly; changing the salt or
// hash length changes the stored layout.
static_assert(PASSWORD_DIGEST_LENGTH == NO_BLOOD_PASSWORD_SIZE - 1);

static constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Unpadded: as many characters as the bits need.
static void encode_base64(const byte *data, int length, char *text)
{
    int bits = 0;
    uint32_t accumulator = 0;
    // Only the low bits still pending matter, so older bits may fall off the top of the unsigned
    // accumulator. One byte 0xFF gives index 63, "/", and leaves two bits, which the last step
    // pads to 48, "w".
    for (int i = 0; i < length; ++i) {
        accumulator = (accumulator << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            *text++ = base64_alphabet[(accumulator >> bits) & 63];
        }
    }
    if (bits > 0) *text++ = base64_alphabet[(accumulator << (6 - bits)) & 63];
    *text = 0;
}

static bool is_base64_text(const char *text, int length)
{
    for (int i = 0; i < length; ++i) {
        // strchr also finds the terminating zero of the alphabet, so a zero has to be refused
        // first; that also stops the scan at the end of a short text.
        if (!text[i] || !strchr(base64_alphabet, text[i])) return false;
    }
    return true;
}

// A plain-text password of an older record could only be taken for a digest by having exactly its form.
static bool is_password_digest(const char *stored)
{
    const char *salt = stored + PASSWORD_DIGEST_PREFIX_LENGTH;
    // The length test comes first and is bounded by the field, so the tests after it index only
    // characters known to be there.
    return strnlen(stored, NO_BLOOD_PASSWORD_SIZE) == size_t(PASSWORD_DIGEST_LENGTH)
        && !strncmp(stored, PASSWORD_DIGEST_PREFIX, PASSWORD_DIGEST_PREFIX_LENGTH)
        && is_base64_text(salt, PASSWORD_SALT_LENGTH) && salt[PASSWORD_SALT_LENGTH] == '$'
        && is_base64_text(salt + PASSWORD_SALT_LENGTH + 1, PASSWORD_HASH_LENGTH);
}

// The salt is hashed in its printable form, as it is stored.
static void build_password_digest(const char *salt, const char *password, char *digest)
{
    SHA2_CTX context;
    SHA256Init(&context);
    // The fixed length leaves the terminator out of the hash, so a salt copied out of a stored
    // digest gives the same result as a new one.
    SHA256Update(&context, reinterpret_cast<const uint8_t *>(salt), size_t(PASSWORD_SALT_LENGTH));
    SHA256Update(&context, reinterpret_cast<const uint8_t *>(password), strlen(password));
    uint8_t hash[SHA256_DIGEST_LENGTH];
    SHA256Final(hash, &context);

    memcpy(digest, PASSWORD_DIGEST_PREFIX, PASSWORD_DIGEST_PREFIX_LENGTH);
    memcpy(digest + PASSWORD_DIGEST_PREFIX_LENGTH, salt, PASSWORD_SALT_LENGTH);
    digest[PASSWORD_DIGEST_PREFIX_LENGTH + PASSWORD_SALT_LENGTH] = '$';
    // The hash text starts at offset 20 and its terminator lands at 63, so digest must hold
    // NO_BLOOD_PASSWORD_SIZE characters.
    encode_base64(hash, SHA256_DIGEST_LENGTH, digest + PASSWORD_DIGEST_PREFIX_LENGTH + PASSWORD_SALT_LENGTH + 1);
    // A plain memset of locals about to go out of scope could be optimised away; explicit_bzero is
    // not.
    explicit_bzero(hash, sizeof(hash));
    explicit_bzero(&context, sizeof(context));
}

static void make_password_salt(char *salt)
{
    byte bytes[PASSWORD_SALT_BYTES];
    if (getentropy(bytes, sizeof(bytes)) != 0) {
        // Without the system's generator the salt still differs between machines and moments.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mixed = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(now.tv_sec) ^ uint64_t(getpid());
        // The remainder keeps the shift at 56 or below, as shifting a 64-bit value by 64 is
        // undefined; the ninth byte starts again at shift 0.
        for (int i = 0; i < PASSWORD_SALT_BYTES; ++i) bytes[i] = byte(mixed >> ((i % 8) * 8));
    }
    encode_base64(bytes, PASSWORD_SALT_BYTES, salt);
}

static void store_password_digest(char *stored, const char *password)
{
    char salt[PASSWORD_SALT_LENGTH + 1];
    // Each call draws a new salt, so storing the same password twice gives different text; a check
    // has to reuse the stored salt.
    make_password_salt(salt);
    char digest[NO_BLOOD_PASSWORD_SIZE];
    build_password_digest(salt, password, digest);
    memcpy(stored, digest, NO_BLOOD_PASSWORD_SIZE);
}

static bool same_text_in_constant_time(const char *a, const char *b, size_t length)
{
    byte difference = 0;
    // Gathers the differences without leaving early, so the time taken does not show how many
    // leading characters agree.
    for (size_t i = 0; i < length; ++i) difference |= byte(a[i] ^ b[i]);
    return difference == 0;
}

bool no_blood_password_is_set()
{
    return game_preferences.no_blood_password[0] != 0;
}

void set_no_blood_password(const char *typed_password)
{
    char *stored = game_preferences.no_blood_password;
    // The field is cleared before typed_password is read, so the argument must not point into the
    // record. Null or empty text leaves it cleared, which removes the lock, and that too is
    // written.
    memset(stored, 0, NO_BLOOD_PASSWORD_SIZE);
    if (typed_password && *typed_password) store_password_digest(stored, typed_password);
    write_game_preferences();
}

bool no_blood_password_matches(const char *typed_password)
{
    const char *stored = game_preferences.no_blood_password;
    if (!typed_password) typed_password = "";
    if (!is_password_digest(stored)) {
        // Only a record that was never checked can still hold plain text; it goes as soon as it is matched.
        bool matches = !strncmp(stored, typed_password, NO_BLOOD_PASSWORD_SIZE - 1);
        // With no password set, empty input matches the empty field; the test of *stored spares
        // that case a write.
        if (matches && *stored) set_no_blood_password(typed_password);
        return matches;
    }
    char salt[PASSWORD_SALT_LENGTH + 1];
    memcpy(salt, stored + PASSWORD_DIGEST_PREFIX_LENGTH, PASSWORD_SALT_LENGTH);
    salt[PASSWORD_SALT_LENGTH] = 0;
    char digest[NO_BLOOD_PASSWORD_SIZE];
    build_password_digest(salt, typed_password, digest);
    // Both texts are known to be 63 characters long here, so the comparison covers them whole.
    return same_text_in_constant_time(digest, stored, PASSWORD_DIGEST_LENGTH);
}

/* ---------- the record */

void default_game_preferences(preferences_globals *preferences)
{
    game_preferences_data *record = record_of(preferences);
    // Fields not named in this function, such as the run count and the number of visited levels,
    // keep whatever the record held on entry.
    record->flags = _game_pref_static_main_menu_flag | _game_pref_show_subtitles_flag
        | _game_pref_warn_on_network_failure_flag | _game_pref_status_bar_visible_flag
        | _game_pref_control_bar_visible_flag | _game_pref_show_mission_objectives_dialog_flag
        | _game_pref_motion_interpolation_flag | _game_pref_alphabetical_mapset_sorting_flag;
    record->no_blood_password[0] = 0;
    record->overhead_map_scale_relative_to_default = 1.0f;
    record->solo_gameplay_selector_value = -1;
    record->multi_gameplay_selector_value = int16_t(-32768);
    get_default_new_game_parameters(&record->solo_new_game_params, _game_type_local, make_tag("l1  "));
    get_default_new_game_parameters(&record->multi_new_game_params, _game_type_networked, make_tag("85gi"));
}

// The stored game settings are outside input like the rest: their text and counts are bounded here.
static void verify_stored_new_game_parameters(new_game_parameter_data *parameters)
{
    // A count out of range is not clamped: count and data are cleared together, so no entries are
    // left behind without a count. Zero and the maximum itself are accepted.
    if (parameters->plugin_count < 0 || parameters->plugin_count > MAXIMUM_ENCODED_PLUGINS) {
        parameters->plugin_count = 0;
        memset(parameters->plugin_data, 0, sizeof(parameters->plugin_data));
    }
}

// Repairs bad fields in place rather than rejecting the record, so the result is always true.
bool verify_game_preferences(preferences_globals *preferences)
{
    game_preferences_data *record = record_of(preferences);
    record->flags |= _game_pref_static_main_menu_flag;
    char *password = record->no_blood_password;
    // Must come before the conversion below, which takes strlen of a copy of this field.
    password[NO_BLOOD_PASSWORD_SIZE - 1] = 0;
    // A password of an older record, kept as typed, becomes its digest; reading the record writes it back at once.
    if (*password && !is_password_digest(password)) {
        // Text already in digest form never gets here; hashing it again at each reading would make
        // the real password stop matching.
        char typed[NO_BLOOD_PASSWORD_SIZE];
        memcpy(typed, password, sizeof(typed));
        store_password_digest(password, typed);
        explicit_bzero(typed, sizeof(typed));
    }
    // The cast turns a negative count into 32768 or more, so -1 becomes 65535 and one comparison
    // catches both ends. A full list passes.
    if (uint16_t(record->number_of_solo_levels_visited) > MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED) {
        record->number_of_solo_levels_visited = 0;
    }
    // Written as a negated test so that NaN, for which every comparison is false, is replaced
    // along with zero and negative scales.
    if (!(record->overhead_map_scale_relative_to_default > 0.0f)) record->overhead_map_scale_relative_to_default = 1.0f;
    verify_stored_new_game_parameters(&record->solo_new_game_params);
    verify_stored_new_game_parameters(&record->multi_new_game_params);
    return true;
}

void initialize_game_preferences()
{
    // Lets this be called again: data from an earlier read is released before the new read.
    if (game_preferences_globals.data) free_preferences(&game_preferences_globals);
    read_preferences_convert(&game_preferences_globals, nullptr);
    // Has to follow the read, which would otherwise replace the raised count; the write then makes
    // it last.
    game_preferences.run_count += 1;
    write_game_preferences();
}

void write_game_preferences()
{
    write_preferences(&game_preferences_globals);
}

/* ---------- the single-player levels visited */

static uint32_t plugin_checksum(int16_t plugin_index)
{
    // An index of NONE and an index without plugin data both give NO_PLUGIN_CHECKSUM, so their
    // levels are listed alike.
    const plugin_datum *plugin = plugin_index == NONE ? nullptr : get_plugin_data(plugin_index);
    return plugin ? plugin->checksum : NO_PLUGIN_CHECKSUM;
}

static bool level_listed(tag mesh_tag, uint32_t checksum)
{
    int count = game_preferences.number_of_solo_levels_visited;
    // Bounded by the array as well as by the count, so a count that is too large cannot read past
    // the end and a negative one finds nothing.
    for (int i = 0; i < count && i < MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED; ++i) {
        if (game_preferences.solo_levels_visited[i] == mesh_tag
            && game_preferences.solo_levels_visited_plugin_checksum[i] == checksum) {
            return true;
        }
    }
    return false;
}

bool solo_level_visited(tag mesh_tag, int16_t plugin_index)
{
    return level_listed(mesh_tag, plugin_checksum(plugin_index));
}

void mark_solo_level_as_visited(tag mesh_tag)
{
    // The plugin is looked up from the level here, whereas solo_level_visited takes its index from
    // the caller; the two agree only when both lead to the same checksum.
    uint32_t checksum = plugin_checksum(get_active_plugin_index_for_entry_point(mesh_tag));
    int16_t count = game_preferences.number_of_solo_levels_visited;
    // A level already listed changes nothing, and once the list is full further levels are
    // silently left out; neither case writes the record.
    if (level_listed(mesh_tag, checksum) || count < 0 || count >= MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED) return;
    game_preferences.solo_levels_visited[count] = mesh_tag;
    game_preferences.solo_levels_visited_plugin_checksum[count] = checksum;
    game_preferences.number_of_solo_levels_visited = int16_t(count + 1);
    write_game_preferences();
}

} // namespace vesk
