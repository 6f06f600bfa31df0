// metaserver_login_answers.cpp: the login record and the password answers.
//
// The server names the answer form. Forms 0 and 1 hand the password to anyone who reads the stream (the wrap's
// 15-bit key hides nothing), so they are answered only where the player's configuration asks for it. Neither the
// password nor any answer is ever logged.

#include "metaserver/metaserver_login_answers.h"

#include "metaserver/session_key.h"

#include <md5.h>

#include <cstddef>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/inifile.h"

namespace vesk {

// Builds the login record a client sends, turns the password into the answer a challenge asks for,
// and reads the setting that limits which answers are given. encrypt_password picks one of three
// helper functions by form, and for forms 0 and 1 first consults the preferences held in these
// file-level statics. The helpers write into a buffer the caller has zeroed, so bytes they leave
// alone go out as zeros.
static metaserver_preferences metaserver_preferences_current;
static metaserver_preferences metaserver_preferences_default = {false};
// The entry with the null name ends the table, so new settings go before it.
static const ini_entry metaserver_preferences_definition[] = {
    {"AllowWeakPasswordForms", ini_bool, offsetof(metaserver_preferences, AllowWeakPasswordForms)},
    {nullptr, ini_bool, 0},
};
static ini_section metaserver_preferences_section = {"Net.Metaserver", nullptr, nullptr,
    metaserver_preferences_definition, &metaserver_preferences_current, &metaserver_preferences_default};

// Reads the section again on every call and returns the one shared record, so a pointer kept from
// an earlier call sees the newer values.
const metaserver_preferences *read_metaserver_preferences()
{
    inifile_readsec(&metaserver_preferences_section);
    return &metaserver_preferences_current;
}

void fill_metaserver_login_record(login_data *record, char password[MAXIMUM_METASERVER_PASSWORD + 1],
    const metaserver_login_data *caller)
{
    // Zeroing comes first because the record is sent as a whole struct: the bytes behind each
    // short text and the unused player data then go out as zeros.
    memset(record, 0, sizeof(*record));
    strlcpy(record->application, caller->application, sizeof(record->application));
    strlcpy(record->username, caller->user, sizeof(record->username));
    strlcpy(record->build_date, caller->build_date, sizeof(record->build_date));
    strlcpy(record->build_time, caller->build_time, sizeof(record->build_time));
    strlcpy(password, caller->password, MAXIMUM_METASERVER_PASSWORD + 1);
    record->flags = (caller->flags & _change_player_data_on_login_flag) ? _reset_player_data_flag : 0;
    int16_t size = caller->player_data_size;
    // A negative size would become a huge size_t in the memcpy below, and one above the maximum
    // would run past both arrays.
    if (size < 0) size = 0;
    if (size > MAXIMUM_METASERVER_PLAYER_DATA_SIZE) size = MAXIMUM_METASERVER_PLAYER_DATA_SIZE;
    memcpy(record->player_data, caller->player_data, size_t(size));
    record->player_data_size = size;
    record->platform_type = caller->platform_type;
    record->user_id = caller->user_id;
    record->country_code = caller->country_code;
    record->max_authentication = METASERVER_MAXIMUM_AUTHENTICATION;
}

static void plaintext_answer(const char *password, byte *answer)
{
    strlcpy(reinterpret_cast<char *>(answer), password, MAXIMUM_ENCRYPTED_PASSWORD_SIZE);
}

// Works on a full 16-byte block: password, terminator, then fill bytes. After the salt is mixed
// in, both passes run forward and use the already changed predecessor. Bytes 1, 2, 3 become 1, 3,
// 0 in the first pass and 1, 0xFC, 0xFF in the second, so the order of the loops matters.
static void scrambled_answer(const char *password, const byte *salt, byte *answer)
{
    byte block[MAXIMUM_ENCRYPTED_PASSWORD_SIZE];
    memset(block, PASSWORD_SCRAMBLE_FILL_BYTE, sizeof(block));
    size_t length = strnlen(password, MAXIMUM_METASERVER_PASSWORD);
    memcpy(block, password, length);
    block[length] = 0;
    for (int i = 0; i < MAXIMUM_ENCRYPTED_PASSWORD_SIZE; ++i) answer[i] = block[i] ^ salt[i];
    for (int i = 1; i < MAXIMUM_ENCRYPTED_PASSWORD_SIZE; ++i) answer[i] ^= answer[i - 1];
    for (int i = 1; i < MAXIMUM_ENCRYPTED_PASSWORD_SIZE; ++i) answer[i] = byte(~(answer[i] * answer[i - 1]));
}

static void digest_answer(const char *password, const byte *salt, byte *answer)
{
    char working[256];
    strlcpy(working, password, sizeof(working));
    // The loop tests the original password, so a byte that the salt turns to zero does not stop
    // the mixing.
    for (int i = 0; i < MAXIMUM_SALT_SIZE && password[i]; ++i) working[i] = char(working[i] ^ salt[i]);
    // A byte the salt turned into zero ends the input there.
    size_t length = strnlen(working, sizeof(working));
    char digits[33];
    MD5Data(reinterpret_cast<const uint8_t *>(working), length, digits);
    // Copies 32 hex digits and their terminator; the remaining 31 of the 64 bytes sent stay as the
    // caller zeroed them.
    memcpy(answer, digits, sizeof(digits));
    memset(working, 0, sizeof(working));
}

int32_t encrypt_password(const char *password, const byte *salt, byte *answer, int16_t form)
{
    // The form is tested first, so the digest form never reads the preferences.
    if ((form == _plaintext_encryption || form == _braindead_simple_encryption)
        && !read_metaserver_preferences()->AllowWeakPasswordForms) {
        log_message(__FILE__, __LINE__, "Refusing to send the lobby password in form %d.", int(form));
        return 0;
    }
    switch (form) {
    case _plaintext_encryption: plaintext_answer(password, answer); break;
    case _braindead_simple_encryption: scrambled_answer(password, salt, answer); break;
    case _md5_encryption: digest_answer(password, salt, answer); return EXTENDED_MAXIMUM_ENCRYPTED_PASSWORD_SIZE;
    default: log_message(__FILE__, __LINE__, "Unknown authentication type: %d", int(form)); break;
    }
    return MAXIMUM_ENCRYPTED_PASSWORD_SIZE;
}

} // namespace vesk
