// metaserver_login_answers.h: the login record the client sends the login server, and its answers to the
// server's password challenge.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "metaserver/metaserver_packets.h"

namespace vesk {

inline constexpr const char METASERVER_APPLICATION_NAME[] = "VESK2";
// The highest answer form the client understands, announced in the login record.
inline constexpr int16_t METASERVER_MAXIMUM_AUTHENTICATION = 2;

// The answer forms a challenge names.
enum : int16_t { _plaintext_encryption = 0, _braindead_simple_encryption, _md5_encryption, NUMBER_OF_ENCRYPTION_TYPES };
inline constexpr int32_t MAXIMUM_ENCRYPTED_PASSWORD_SIZE = 16;
inline constexpr int32_t EXTENDED_MAXIMUM_ENCRYPTED_PASSWORD_SIZE = 64;

enum : int32_t {
    _change_player_data_on_login_flag = 1,
};

// What the caller hands the client library to start a session; held in memory only.
struct metaserver_login_data {
    char application[MAXIMUM_METASERVER_APPLICATION_NAME + 1];
    int16_t platform_type;
    int16_t default_room_id;
    char user[MAXIMUM_METASERVER_USERNAME + 1];
    char password[MAXIMUM_METASERVER_PASSWORD + 1];
    char build_date[MAXIMUM_METASERVER_BUILD_DATE + 1];
    char build_time[MAXIMUM_METASERVER_BUILD_TIME + 1];
    int16_t major_version;
    int16_t minor_version;
    int16_t game_data_size;
    int32_t flags;
    int32_t user_id; // -1: an anonymous login
    byte player_data[MAXIMUM_METASERVER_PLAYER_DATA_SIZE];
    int16_t player_data_size;
    int16_t country_code;
};

// The login record of the session, and its password kept apart (at most 15 characters, terminated).
void fill_metaserver_login_record(login_data *record, char password[MAXIMUM_METASERVER_PASSWORD + 1],
    const metaserver_login_data *caller);

// The answer of the given form into answer (EXTENDED_MAXIMUM_ENCRYPTED_PASSWORD_SIZE bytes the caller has zeroed);
// the bytes to send: 64 for the digest form, 16 for the others. The forms that give the password away (0 and 1)
// are answered only when "AllowWeakPasswordForms" of "Net.Metaserver" is set; otherwise the refusal is logged,
// nothing is written and 0 is returned, and the caller closes the connection.
int32_t encrypt_password(const char *password, const byte *salt, byte *answer, int16_t form);

// "Net.Metaserver" of "poweruser.txt".
struct metaserver_preferences {
    boolean AllowWeakPasswordForms;
};
const metaserver_preferences *read_metaserver_preferences();

} // namespace vesk
