// metaserver_login_answers_test.cpp: the login record and the three answer forms, and the weak forms refused
// unless the configuration allows them.

#include "metaserver/metaserver_login_answers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "foundation/inifile.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using answer_bytes = std::array<byte, EXTENDED_MAXIMUM_ENCRYPTED_PASSWORD_SIZE>;

// The bytes all differ, so a salt read from the wrong position changes the answer. None equals a
// letter of the passwords used with it, so no XOR gives a zero byte that would end the text early.
constexpr byte counting_salt[MAXIMUM_SALT_SIZE] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
    0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// A working folder whose configuration allows (or not) the weak forms; the configuration is read again after.
struct configured_folder {
    // As a member, the folder exists before the constructor's body writes into it and goes away
    // only after the destructor's body has removed the file.
    test::temporary_working_folder folder;
    explicit configured_folder(bool allow_weak_forms)
    {
        // What was loaded before is dropped first and the file is written before loading, so the
        // settings read are those of this folder alone.
        inifile_free();
        if (allow_weak_forms) {
            mkdir("preferences", 0777);
            test::write_file("preferences/poweruser.txt", "[Net.Metaserver]\nAllowWeakPasswordForms = 1\n");
        }
        inifile_load();
    }
    ~configured_folder()
    {
        // The file has to go before the configuration is loaded again, or the permission would
        // carry over into the next test. Where no file was written the unlink simply fails.
        unlink("preferences/poweruser.txt");
        inifile_free();
        inifile_load();
    }
};

answer_bytes answer_of(const char *password, const byte *salt, int16_t form, int32_t *size)
{
    // Starts as all zeros, so that tests can tell which bytes encrypt_password wrote and can see
    // that a refused form wrote none.
    answer_bytes answer{};
    *size = encrypt_password(password, salt, answer.data(), form);
    return answer;
}

TEST(metaserver_login_answers, each_form_answers_as_laid_down)
{
    configured_folder configuration(true);
    // The first byte equals the first letter of "px", so their XOR is 0 and the text to digest
    // ends at once. The expected digest is therefore the same as for the empty password.
    const byte salt_like_first_byte[MAXIMUM_SALT_SIZE] = {'p', 0x11};
    struct row {
        const char *what;
        const char *password;
        const byte *salt;
        int16_t form;
        int32_t size;
        std::array<byte, 16> first16;
        const char *digest; // form 2: the answer's text
    };
    // Forms 0 and 1 fill 16 bytes. Form 2 reports 64, though its text takes only 32 hex digits and
    // a terminator; the rest must be zeros. The unknown form still reports 16 bytes, all zero, and
    // logs a line.
    const row rows[] = {
        {"form 0: the text, its terminator and zeros", "secret", counting_salt, _plaintext_encryption, 16,
            {'s', 'e', 'c', 'r', 'e', 't'}, nullptr},
        {"form 1: the fill-byte scramble", "abc", counting_salt, _braindead_simple_encryption, 16,
            {0x71, 0x1D, 0xF8, 0xFF, 0xD0, 0x2F, 0x71, 0x9F, 0xBC, 0xC3, 0xE5, 0x1F, 0xB8, 0x47, 0x89, 0x9F}, nullptr},
        {"form 2: the digest of password XOR salt", "password", counting_salt, _md5_encryption, 64, {},
            "c33e8face8a7b90b7638dd2c1df23d9a"},
        {"form 2 of the empty text", "", counting_salt, _md5_encryption, 64, {}, "d41d8cd98f00b204e9800998ecf8427e"},
        {"form 2: a first byte equal to the salt's digests nothing", "px", salt_like_first_byte, _md5_encryption, 64,
            {}, "d41d8cd98f00b204e9800998ecf8427e"},
        {"an unknown form answers zeros", "secret", counting_salt, 5, 16, {}, nullptr},
    };
    for (const row &r : rows) {
        test::log_capture log;
        int32_t size = 0;
        answer_bytes answer = answer_of(r.password, r.salt, r.form, &size);
        EXPECT_EQ(size, r.size) << r.what;
        if (r.digest) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(answer.data())), r.digest) << r.what;
            EXPECT_EQ(answer[32], 0) << r.what;
        } else {
            EXPECT_TRUE(std::equal(r.first16.begin(), r.first16.end(), answer.begin())) << r.what;
        }
        // Checks the whole array past the meaningful bytes, beyond the reported size too: from 33
        // after a digest and its terminator, from 16 otherwise.
        for (size_t i = r.digest ? 33 : 16; i < answer.size(); ++i) ASSERT_EQ(answer[i], 0) << r.what << " " << i;
        EXPECT_EQ(log.contains("Unknown authentication type: 5"), r.form == 5) << r.what;
        // The password must not appear in the log. An empty one would be found in any text, so a
        // character that the log should not hold is looked for instead.
        EXPECT_FALSE(log.contains(r.password[0] ? r.password : "\x01")) << r.what;
    }
}

TEST(metaserver_login_answers, the_scramble_ignores_what_lies_past_the_terminator)
{
    configured_folder configuration(true);
    char first[16] = "pass";
    char second[16] = "pass";
    // Bytes 5 to 14 lie after the terminator at 4, and byte 15 stays zero. Both arrays are the
    // same string, so a difference would mean that leftover memory reached the answer.
    memcpy(second + 5, "XYZWVUTSRQ", 10);
    int32_t size;
    answer_bytes a = answer_of(first, counting_salt, _braindead_simple_encryption, &size);
    answer_bytes b = answer_of(second, counting_salt, _braindead_simple_encryption, &size);
    EXPECT_EQ(a, b);
    // A password of 15 characters fills the block but its terminator; a longer one is cut there.
    answer_bytes fifteen = answer_of("abcdefghijklmno", counting_salt, _braindead_simple_encryption, &size);
    // The last four letters, "pqrs", are past the 15 that are used, so both passwords scramble to
    // the same block.
    answer_bytes longer = answer_of("abcdefghijklmnopqrs", counting_salt, _braindead_simple_encryption, &size);
    EXPECT_EQ(fifteen, longer);
}

TEST(metaserver_login_answers, the_weak_forms_are_refused_unless_allowed)
{
    struct row {
        bool allowed;
        int16_t form;
        int32_t size;
    };
    // Form 2 needs no permission. The other two give size 0 without it and 16 with it.
    const row rows[] = {{false, _plaintext_encryption, 0}, {false, _braindead_simple_encryption, 0},
        {false, _md5_encryption, 64}, {true, _plaintext_encryption, 16}, {true, _braindead_simple_encryption, 16}};
    for (const row &r : rows) {
        // Made inside the loop, so each row's configuration is taken down before the next row's is
        // loaded.
        configured_folder configuration(r.allowed);
        test::log_capture log;
        int32_t size;
        answer_bytes answer = answer_of("hunter2", counting_salt, r.form, &size);
        EXPECT_EQ(size, r.size) << r.form;
        const std::string refusal = "Refusing to send the lobby password in form " + std::to_string(r.form) + ".";
        // The refusal must be logged exactly when the size is 0, so an allowed form that logs it
        // fails as well.
        EXPECT_EQ(log.contains(refusal), size == 0) << r.form;
        if (size == 0) {
            // A caller that ignored the size would still find no part of the password in the
            // buffer.
            EXPECT_EQ(answer, answer_bytes{}) << r.form;
        }
        EXPECT_FALSE(log.contains("hunter2"));
    }
}

TEST(metaserver_login_answers, the_login_record_takes_the_callers_fields_and_announces_form_2)
{
    metaserver_login_data caller{};
    strlcpy(caller.application, METASERVER_APPLICATION_NAME, sizeof(caller.application));
    caller.platform_type = _platform_is_linux;
    caller.default_room_id = 7;
    strlcpy(caller.user, "tester", sizeof(caller.user));
    strlcpy(caller.password, "fifteen_chars_x", sizeof(caller.password));
    strlcpy(caller.build_date, "Oct 14 2013", sizeof(caller.build_date));
    strlcpy(caller.build_time, "00:45:41", sizeof(caller.build_time));
    caller.flags = _change_player_data_on_login_flag;
    caller.user_id = -1;
    memset(caller.player_data, 0x5A, sizeof(caller.player_data));
    // The record must cut this to its own maximum, which is checked below together with byte 127
    // of the data.
    caller.player_data_size = 300; // more than the record holds
    caller.country_code = 44;

    login_data record;
    // Filled with a value that no field is expected to hold, so a field left unwritten shows up.
    // The zeros expected in metaserver_version and padding must come from the function.
    memset(&record, 0xCC, sizeof(record));
    char password[MAXIMUM_METASERVER_PASSWORD + 1];
    fill_metaserver_login_record(&record, password, &caller);
    EXPECT_STREQ(record.application, "VESK2");
    EXPECT_EQ(record.platform_type, 300);
    // The caller's flag is translated, not copied: a request to change the player data becomes the
    // record's reset flag.
    EXPECT_EQ(record.flags, _reset_player_data_flag);
    EXPECT_EQ(record.user_id, -1);
    EXPECT_EQ(record.max_authentication, 2);
    EXPECT_EQ(record.player_data_size, MAXIMUM_METASERVER_PLAYER_DATA_SIZE);
    EXPECT_EQ(record.player_data[127], 0x5A);
    EXPECT_STREQ(record.username, "tester");
    EXPECT_STREQ(record.build_date, "Oct 14 2013");
    EXPECT_STREQ(record.build_time, "00:45:41");
    EXPECT_EQ(record.country_code, 44);
    EXPECT_EQ(record.metaserver_version, 0);
    EXPECT_EQ(record.padding, 0);
    EXPECT_STREQ(password, "fifteen_chars_x");
    // The password stays out of the record that is sent.
    EXPECT_EQ(memmem(&record, sizeof(record), "fifteen", 7), nullptr);

    // The same record is filled a second time, so a flag that was only added and never cleared
    // would still be set from the first call.
    caller.flags = 0;
    fill_metaserver_login_record(&record, password, &caller);
    EXPECT_EQ(record.flags, 0);
}

} // namespace
} // namespace vesk
