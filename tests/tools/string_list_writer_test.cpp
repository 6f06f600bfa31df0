// string_list_writer_test.cpp: the demo folder's popup, report and networking string lists are read back by the engine
// line by line, and the texts used as formats take exactly the values their callers give them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

// The lists written into the foundation files of the working folder, each in its own file, and the tag system and
// string lists started on them.
::testing::AssertionResult open_foundation_string_lists(const std::vector<std::vector<content_tag>> &lists)
{
    if (mkdir("tags", 0755) != 0) return ::testing::AssertionFailure() << "no tags folder";
    std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
    for (const std::vector<content_tag> &group : lists) {
        for (const content_tag &content : group) tags[size_t(content.foundation_tag_file_index)].push_back(content);
    }
    if (!write_foundation_files(tags)) return ::testing::AssertionFailure() << "the files were not written";
    tag_files_initialize();
    if (!tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all))
        return ::testing::AssertionFailure() << "tag_files_open failed";
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    return ::testing::AssertionSuccess();
}

TEST(string_list_writer, the_popup_lists_in_the_foundation_files_read_back_string_by_string)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(open_foundation_string_lists({shell_popup_string_lists(), game_rules_string_lists()}));

    int16_t tracking = string_list_tag_to_string_index(make_tag("inct"));
    ASSERT_NE(tracking, NONE);
    ASSERT_EQ(count_strings_in_list(tracking), 3);
    EXPECT_STREQ(get_string_from_list(tracking, 1), "ON");
    EXPECT_STREQ(get_string_from_list(tracking, 2), "OFF");
    int16_t filtering = string_list_tag_to_string_index(make_tag("ingp"));
    ASSERT_NE(filtering, NONE);
    ASSERT_EQ(count_strings_in_list(filtering), 4);
    EXPECT_STREQ(get_string_from_list(filtering, 1), "Landscape Filtering");
    EXPECT_STREQ(get_string_from_list(filtering, 3), "OFF");
    // The speed popup's title and the twelve speeds' names, normal the sixth.
    int16_t speeds = string_list_tag_to_string_index(make_tag("inrs"));
    ASSERT_NE(speeds, NONE);
    ASSERT_EQ(count_strings_in_list(speeds), 13);
    EXPECT_STREQ(get_string_from_list(speeds, 0), "Game Speed");
    EXPECT_STREQ(get_string_from_list(speeds, 6), "Normal Speed");
    // One name and one rule per scoring type, and the ends of a game.
    for (auto [list, count] :
        {std::pair{make_tag("innn"), 16}, std::pair{make_tag("innr"), 16}, std::pair{make_tag("inne"), 5}}) {
        const int16_t index = string_list_tag_to_string_index(list);
        ASSERT_NE(index, NONE);
        EXPECT_EQ(count_strings_in_list(index), count);
        for (int16_t i = 0; i < count; ++i) EXPECT_STRNE(get_string_from_list(index, i), "") << i;
    }
    EXPECT_STREQ(get_string_from_list(string_list_tag_to_string_index(make_tag("innn")), 5), "Capture the Flag");

    dispose_string_definitions_from_old_map();
    tag_files_close();
}

TEST(string_list_writer, the_postgame_report_texts_read_back_and_each_takes_exactly_what_the_report_passes)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(open_foundation_string_lists({postgame_report_string_lists()}));

    const int16_t report = string_list_tag_to_string_index(SOLO_POSTGAME_STRING_LIST_TAG);
    ASSERT_NE(report, NONE);
    ASSERT_EQ(count_strings_in_list(report), NUMBER_OF_SOLO_POSTGAME_STRINGS);
    const std::vector<std::string> written = solo_postgame_strings();
    for (int16_t i = 0; i < NUMBER_OF_SOLO_POSTGAME_STRINGS; ++i) {
        EXPECT_EQ(get_string_from_list(report, i), written[size_t(i)]) << i;
        EXPECT_TRUE(format_takes_exactly(get_string_from_list(report, i), solo_postgame_string_conversions(i)))
            << i << ": " << get_string_from_list(report, i);
    }
    const int16_t difficulties = string_list_tag_to_string_index(DIFFICULTY_NAMES_STRING_LIST_TAG);
    ASSERT_NE(difficulties, NONE);
    ASSERT_EQ(count_strings_in_list(difficulties), 5);
    EXPECT_STREQ(get_string_from_list(difficulties, 2), "Normal");

    dispose_string_definitions_from_old_map();
    tag_files_close();
}

TEST(string_list_writer, the_networking_texts_read_back_and_only_the_formats_take_a_conversion)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(open_foundation_string_lists({networking_string_lists()}));

    // What each list's callers pass: the core formats its texts with one name or reason, the session its own with
    // the error code; every other text is shown as it stands, so it must not hold a conversion either.
    const std::vector<int16_t> one_text = {_join_game_failed_with_formatting_index,
        _waiting_for_player_n_with_formatting_index, _player_n_has_left_game_with_formatting_index,
        _netgame_with_formatting_index, _protocol_supports_up_to_n_index, _create_game_failed,
        _default_team_name_formatting_index, _create_game_failed_with_formatting_index};
    const std::vector<int16_t> error_code = {_firewall_or_net_connection_index, _unable_to_open_listening_socket_index};
    struct list_case {
        tag list_tag;
        std::vector<std::string> written;
        const std::vector<int16_t> *formats;
        const char *format_kinds;
    };
    const list_case lists[] = {
        {VESK_NETWORKING_STRINGS_TAG, networking_strings(), &one_text, "s"},
        {INTERNAL_NETWORKING_STRING_TAG, internal_network_strings(), &error_code, "d"},
        {NETWORKING_UNAVAILABLE_STRING_LIST_TAG, {"No network modules were found."}, nullptr, ""},
    };
    ASSERT_EQ(lists[0].written.size(), size_t(NUMBER_OF_VESK_NETWORKING_STRINGS));
    ASSERT_EQ(lists[1].written.size(), size_t(INTERNAL_NETWORK_MSG_COUNT));
    for (const list_case &c : lists) {
        const int16_t list = string_list_tag_to_string_index(c.list_tag);
        ASSERT_NE(list, NONE) << tag_to_string(c.list_tag);
        ASSERT_EQ(count_strings_in_list(list), int32_t(c.written.size())) << tag_to_string(c.list_tag);
        for (int16_t i = 0; i < int16_t(c.written.size()); ++i) {
            const char *text = get_string_from_list(list, i);
            EXPECT_EQ(text, c.written[size_t(i)]) << tag_to_string(c.list_tag) << " " << i;
            EXPECT_STRNE(text, "") << tag_to_string(c.list_tag) << " " << i;
            const bool is_format = c.formats && std::find(c.formats->begin(), c.formats->end(), i) != c.formats->end();
            EXPECT_TRUE(format_takes_exactly(text, is_format ? c.format_kinds : ""))
                << tag_to_string(c.list_tag) << " " << i << ": " << text;
        }
    }

    // The entry points hand these texts on: a refused join's reason, a formatted notice, the session's own texts.
    char refusal[NETWORK_MESSAGE_LENGTH + 1] = "";
    EXPECT_FALSE(allow_vesk_player_to_join(nullptr, 0, refusal));
    EXPECT_STREQ(refusal, "That player's data is not valid.");
    char notice[NETWORK_MESSAGE_LENGTH + 1] = "";
    format_networking_string(notice, sizeof(notice), _player_n_has_left_game_with_formatting_index, "Ysolde");
    EXPECT_STREQ(notice, "Ysolde has left the game.");
    format_networking_string(notice, sizeof(notice), _default_team_name_formatting_index, "Ysolde");
    EXPECT_STREQ(notice, "Ysolde's Team");
    EXPECT_STREQ(get_networking_string(_no_longer_connected_msg), "You are no longer connected to the game.");
    EXPECT_STREQ(get_internal_network_string(_attempting_to_join_index), "Attempting to join the game...");

    dispose_string_definitions_from_old_map();
    tag_files_close();
}

} // namespace
} // namespace vesk
