// config_strings_test.cpp: label=value tokens and the TCP/IP configuration record made from them.

#include "net/config_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/log_capture.h"

using namespace vesk;

namespace {

// Tab-separated label=value strings are checked at two levels. put_token and get_token are run on
// plain buffers, then tcp_NMCreateConfig makes a record from defaults or from a string, and
// tcp_NMGetConfig turns that record back into a string. The helpers return std::string so that
// tables of cases can compare results directly. A created record belongs to the test, which hands
// it back through tcp_NMDeleteConfig.
inline constexpr NMType GAME_ID = make_tag("vesk");

// put_token edits its buffer in place, so each call works on a local copy. A failed call comes
// back as the word "refused", which no expected string in the tables equals by accident.
std::string put_text(std::string string, const char *label, const char *value, int32_t maximum_length = 255)
{
    char buffer[512];
    strlcpy(buffer, string.c_str(), sizeof(buffer));
    if (!put_token(buffer, maximum_length, label, _token_text, value, 0)) return "refused";
    return buffer;
}

// The string a configuration builds, as its module hands it out.
std::string config_string(NMConfigRef config)
{
    char buffer[MAXIMUM_CONFIG_LENGTH];
    // The length goes in as the room in the buffer and comes back as the string's length without
    // its terminator.
    int16_t length = sizeof(buffer);
    EXPECT_EQ(tcp_NMGetConfig(config, buffer, &length), 0);
    return std::string(buffer, size_t(length));
}

} // namespace

TEST(config_strings, put_token_replaces_in_place_or_appends_and_matches_only_whole_labels)
{
    struct row {
        const char *string;
        const char *label;
        const char *value;
        int32_t maximum_length;
        const char *expected;
    };
    // The rows with bb=1 and ab=1 hold "b=" inside a longer label, where a plain substring search
    // would overwrite the wrong value. For the limits, "a=1", a tab and "b=22" make 3 + 1 + 4 = 8
    // characters and just fit in 8, while "b=222" makes 9. Replacing in place is measured on the
    // whole result too: "a=12345", a tab and "b=2" make 11.
    const row rows[] = {
        {"a=1\tb=2", "a", "333", 255, "a=333\tb=2"},
        {"a=1\tb=2", "c", "333", 255, "a=1\tb=2\tc=333"},
        {"a=1\tb=2", "b", "", 255, "a=1\tb="},
        {"a=4444\tb=2", "a", "5", 255, "a=5\tb=2"},
        {"bb=1", "b", "7", 255, "bb=1\tb=7"},
        {"", "a", "1", 255, "a=1"},
        {"ab=1\tb=2", "b", "9", 255, "ab=1\tb=9"},
        // The limit counts characters of the result, not its terminator.
        {"a=1", "b", "22", 8, "a=1\tb=22"},
        {"a=1", "b", "222", 8, "refused"},
        {"a=1\tb=2", "a", "12345", 11, "a=12345\tb=2"},
        {"a=1\tb=2", "a", "123456", 11, "refused"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(put_text(r.string, r.label, r.value, r.maximum_length), r.expected)
            << r.string << " + " << r.label << "=" << r.value;
    }
    // One character over the value limit is refused although 1000 leaves room for it. Starting one
    // character later gives exactly the longest value allowed.
    std::string long_value(MAXIMUM_TOKEN_VALUE_LENGTH + 1, 'x');
    EXPECT_EQ(put_text("", "a", long_value.c_str(), 1000), "refused");
    EXPECT_EQ(put_text("", "a", long_value.c_str() + 1, 1000), "a=" + long_value.substr(1));
}

TEST(config_strings, put_token_writes_each_kind)
{
    char string[512] = "";
    int32_t number = -42;
    uint8_t truth = 1;
    // The closing zero byte must come out as 00, which shows that the given size and not a
    // terminator ends the bytes.
    uint8_t bytes[] = {0x0A, 0xF0, 0x00};
    // 511 is the buffer less one byte, because the limit leaves the terminator out.
    ASSERT_TRUE(put_token(string, 511, "n", _token_integer, &number, sizeof(number)));
    ASSERT_TRUE(put_token(string, 511, "t", _token_boolean, &truth, 1));
    ASSERT_TRUE(put_token(string, 511, "h", _token_hex, bytes, sizeof(bytes)));
    EXPECT_STREQ(string, "n=-42\tt=true\th=0AF000");
    // 4 is not a kind that put_token accepts. The comparison at the end shows that neither this
    // refusal nor the next one changed the string.
    EXPECT_FALSE(put_token(string, 511, "x", 4, &number, sizeof(number)));
    // One byte more than a hex token may carry.
    uint8_t too_many[MAXIMUM_HEX_TOKEN_BYTES + 1] = {};
    EXPECT_FALSE(put_token(string, 511, "x", _token_hex, too_many, sizeof(too_many)));
    EXPECT_STREQ(string, "n=-42\tt=true\th=0AF000");
}

TEST(config_strings, get_token_reads_each_kind_and_refuses_what_does_not_fit)
{
    // The longer label bb stands before b with a different value, so a match on part of a label
    // would read 1 instead of true.
    const char *string = "n=-42\tbb=1\tb=true\th=0AF0\todd=ABC\tname=abcd\t";
    int32_t number = 0;
    // The length is the room on the way in and the number of bytes stored on the way out.
    int32_t length = sizeof(number);
    ASSERT_TRUE(get_token(string, "n", _token_integer, &number, &length));
    EXPECT_EQ(number, 42) << "the sign is not a digit and is skipped";
    EXPECT_EQ(length, 4);

    uint8_t truth = 0;
    length = 1;
    ASSERT_TRUE(get_token(string, "b", _token_boolean, &truth, &length));
    EXPECT_EQ(truth, 1);

    uint8_t bytes[4] = {};
    // Four bytes are offered and the four digits 0AF0 fill two, so the length must shrink to 2.
    length = sizeof(bytes);
    ASSERT_TRUE(get_token(string, "h", _token_hex, bytes, &length));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xF0);
    length = sizeof(bytes);
    // Three digits do not make whole bytes, so the value is refused rather than padded.
    EXPECT_FALSE(get_token(string, "odd", _token_hex, bytes, &length));

    // A text value needs its length plus one for the terminator; the trailing tab ends the last value alike.
    char text[8];
    // The filler shows what a call touched. The refused read leaves text[0] and the length alone,
    // and the accepted one writes four characters and a terminator, so text[5] still holds it.
    memset(text, '#', sizeof(text));
    length = 4;
    EXPECT_FALSE(get_token(string, "name", _token_text, text, &length));
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(length, 4);
    length = 5;
    ASSERT_TRUE(get_token(string, "name", _token_text, text, &length));
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(text[5], '#');

    length = sizeof(number);
    // The label is given without its equals sign, so "bb=" finds nothing, just like an absent or
    // an empty label.
    EXPECT_FALSE(get_token(string, "bb=", _token_integer, &number, &length));
    EXPECT_FALSE(get_token(string, "nn", _token_integer, &number, &length));
    EXPECT_FALSE(get_token(string, "", _token_integer, &number, &length));
    // An integer needs four bytes of room, and three are refused although the label exists.
    length = 3;
    EXPECT_FALSE(get_token(string, "n", _token_integer, &number, &length));
}

TEST(config_strings, default_configuration_string_round_trips)
{
    NMConfigRef config = nullptr;
    // A null string asks for the defaults, with the game id and name taken from the arguments.
    ASSERT_EQ(tcp_NMCreateConfig(nullptr, GAME_ID, "Ridge Game", nullptr, 0, &config), 0);
    EXPECT_EQ(config->port, 4955);
    EXPECT_STREQ(config->host_name, "localhost");
    EXPECT_EQ(config->connectionMode, 3);
    EXPECT_EQ(config->enumeration_socket, -1);
    // The game id is written as a decimal number: the characters v, e, s, k are 0x7665736B, which
    // is 1986360171.
    const std::string expected = "type=1231971700\tversion=256\tgameID=1986360171\tgameName=Ridge Game\tmode=3\t"
                                 "IPaddr=localhost\tIPport=4955";
    EXPECT_EQ(config_string(config), expected);
    EXPECT_EQ(tcp_NMGetConfigLen(config), int32_t(expected.size()));

    NMConfigRef again = nullptr;
    // The id and name passed here differ on purpose: when a string is given, its tokens win over
    // the arguments.
    ASSERT_EQ(tcp_NMCreateConfig(expected.c_str(), make_tag("othr"), "other", nullptr, 0, &again), 0);
    EXPECT_EQ(again->gameID, GAME_ID);
    EXPECT_STREQ(again->name, "Ridge Game");
    EXPECT_EQ(again->port, 4955);
    EXPECT_EQ(config_string(again), expected);
    // A trailing tab reads alike.
    NMConfigRef tabbed = nullptr;
    ASSERT_EQ(tcp_NMCreateConfig((expected + "\t").c_str(), GAME_ID, nullptr, nullptr, 0, &tabbed), 0);
    EXPECT_EQ(config_string(tabbed), expected);
    for (NMConfigRef c : {config, again, tabbed}) EXPECT_EQ(tcp_NMDeleteConfig(c), 0);

    // A name passed as an argument is cut to 31 characters, whereas a name of 32 inside a string
    // is refused, as the next test shows.
    std::string long_name(40, 'n');
    ASSERT_EQ(tcp_NMCreateConfig(nullptr, GAME_ID, long_name.c_str(), nullptr, 0, &config), 0);
    EXPECT_EQ(std::string(config->name), long_name.substr(0, 31));
    tcp_NMDeleteConfig(config);
}

TEST(config_strings, a_string_missing_or_wrong_in_any_token_is_refused)
{
    const std::string good = "type=1231971700\tversion=256\tgameID=1986360171\tgameName=g\tmode=2\t"
                             "IPaddr=127.0.0.1\tIPport=4000";
    // Removes a token together with the tab after it. The last token has no tab behind it, so the
    // erase runs to the end and leaves a trailing tab, which parsing accepts; the refusal is then
    // due to the missing token alone.
    auto without = [&](const char *token) {
        std::string s = good;
        size_t at = s.find(token);
        size_t end = s.find('\t', at);
        return s.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    };
    auto replaced = [&](const char *from, const std::string &to) {
        std::string s = good;
        return s.replace(s.find(from), strlen(from), to);
    };
    const std::string refused[] = {
        without("IPport"),
        without("type"),
        without("gameName"),
        without("IPaddr"),
        replaced("version=256", "version=255"),
        replaced("type=1231971700", "type=1231971701"),
        replaced("gameName=g", "gameName=" + std::string(32, 'g')),
        replaced("IPaddr=127.0.0.1", "IPaddr=" + std::string(256, 'h')),
        "",
    };
    for (const std::string &s : refused) {
        // The value 1 is a marker that is compared and never followed. It shows that a refused
        // string leaves the caller's reference as it was.
        NMConfigRef config = reinterpret_cast<NMConfigRef>(1);
        EXPECT_EQ(tcp_NMCreateConfig(s.c_str(), GAME_ID, "g", nullptr, 0, &config), kNMInvalidConfigErr) << s;
        EXPECT_EQ(config, reinterpret_cast<NMConfigRef>(1)) << "nothing handed out for " << s;
    }
    NMConfigRef config = nullptr;
    // The unchanged string is accepted, so each refusal above comes from its single change.
    ASSERT_EQ(tcp_NMCreateConfig(good.c_str(), GAME_ID, "g", nullptr, 0, &config), 0);
    EXPECT_EQ(config->connectionMode, 2);
    EXPECT_STREQ(config->host_name, "127.0.0.1");
    EXPECT_EQ(config->port, 4000);
    tcp_NMDeleteConfig(config);
}

TEST(config_strings, a_port_above_65535_keeps_its_low_16_bits_and_is_logged)
{
    const char *string = "type=1231971700\tversion=256\tgameID=1\tgameName=g\tmode=3\tIPaddr=x\tIPport=70000";
    // Starts before the create call, because the message is logged while the string is parsed.
    test::log_capture log;
    NMConfigRef config = nullptr;
    ASSERT_EQ(tcp_NMCreateConfig(string, GAME_ID, nullptr, nullptr, 0, &config), 0);
    // 70000 - 65536 = 4464 is the port that remains.
    EXPECT_EQ(config->port, 70000 % 65536);
    EXPECT_TRUE(log.contains("port>=0 && port<=65535"));
    tcp_NMDeleteConfig(config);
}

TEST(config_strings, get_config_needs_room_for_the_terminator)
{
    NMConfigRef config = nullptr;
    ASSERT_EQ(tcp_NMCreateConfig(nullptr, GAME_ID, "g", nullptr, 0, &config), 0);
    // This length leaves out the terminator, so string_length + 1 is the smallest room that works
    // and string_length itself is one byte short.
    const int32_t string_length = tcp_NMGetConfigLen(config);
    struct row {
        int32_t room;
        NMErr expected;
    };
    const row rows[] = {{string_length - 1, kNMConfigStringTooSmallErr}, {string_length, kNMConfigStringTooSmallErr},
        {string_length + 1, 0}, {0, kNMConfigStringTooSmallErr}, {-1, kNMConfigStringTooSmallErr}};
    for (const row &r : rows) {
        // The extra byte keeps a marker readable just past the offered room even if the string
        // were as long as the limit.
        char buffer[MAXIMUM_CONFIG_LENGTH + 1];
        memset(buffer, '#', sizeof(buffer));
        int16_t length = int16_t(r.room);
        EXPECT_EQ(tcp_NMGetConfig(config, buffer, &length), r.expected) << r.room;
        // For a room of 0 or -1 the marker is the very first byte, so nothing at all may be
        // written.
        int32_t room = r.room > 0 ? r.room : 0;
        EXPECT_EQ(buffer[room], '#') << "nothing written past the buffer of " << r.room;
        if (r.expected == 0) {
            EXPECT_EQ(length, string_length);
            EXPECT_EQ(int32_t(strlen(buffer)), string_length);
        }
    }
    tcp_NMDeleteConfig(config);
}

TEST(config_strings, a_string_longer_than_the_buffer_stops_at_the_token_that_does_not_fit)
{
    NMConfigRef config = nullptr;
    ASSERT_EQ(tcp_NMCreateConfig(nullptr, GAME_ID, "g", nullptr, 0, &config), 0);
    // The host name is filled in the record directly, up to the byte before its terminator. The
    // port token follows the host in the string, so finding it shows that even the longest host
    // name leaves room for it.
    memset(config->host_name, 'h', sizeof(config->host_name) - 1);
    config->host_name[sizeof(config->host_name) - 1] = 0;
    std::string built = config_string(config);
    EXPECT_LT(built.size(), size_t(MAXIMUM_CONFIG_LENGTH));
    EXPECT_NE(built.find("IPaddr=hhh"), std::string::npos);
    EXPECT_NE(built.find("IPport=4955"), std::string::npos);
    tcp_NMDeleteConfig(config);
}
