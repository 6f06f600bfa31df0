// inifile_test.cpp: "poweruser.txt": its log line, the defaults, letter case, booleans, numbers and repeated keys.

#include <gtest/gtest.h>

#include <iniparser/iniparser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/inifile.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::read_file;
using test::temporary_working_folder;
using test::write_file;

// Checks how preferences/poweruser.txt turns into settings, at two levels: inifile_parse_text,
// which gives an iniparser dictionary, and the loader, which fills typed records that the
// read_..._preferences functions return. Most tests make a temporary folder, write one text with
// load and compare the settings it leaves. The loaded settings belong to the process and outlast
// both the folder and a missing file, so a test that expects defaults without a file has to call
// inifile_free first.
void write_poweruser(const std::string &text)
{
    mkdir("preferences", 0777);
    write_file("preferences/poweruser.txt", text);
}

// Loads the file (or its absence) in the working folder.
void load(const std::optional<std::string> &text)
{
    // No text means that no file is written, which is a different case from an empty file: a
    // missing one leaves earlier settings in force, an existing one replaces them.
    if (text) write_poweruser(*text);
    inifile_load();
}

TEST(configuration_file, logs_how_loading_went)
{
    struct row {
        // Empty stands for no file at all.
        std::optional<std::string> text;
        const char *line;
    };
    // The last text has a line with neither an equals sign nor a section header, which is enough
    // to make the whole load an error.
    const row rows[] = {
        {std::nullopt, "Loading poweruser.txt... not found.\n"},
        {"[Net.Hosting]\nPortNumber = 5000\n", "Loading poweruser.txt... OK.\n"},
        {"[Net.Hosting]\nthis line is no setting\n", "Loading poweruser.txt... error!\n"},
    };
    for (const row &r : rows) {
        temporary_working_folder folder;
        if (r.text) write_poweruser(*r.text);
        // The log belongs to the process, so each start-up runs in a child of its own.
        test::child_result child = test::run_in_child(
            [] {
                initialize_system_info();
                initialize_error_state("Vesk II");
                inifile_load();
            },
            20);
        ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
        std::string log = read_file("vesk_log.txt");
        // The leading newline demands that the message starts a line of its own, and r.line ends
        // in one, so nothing may follow it there either.
        EXPECT_NE(log.find(std::string("\n") + r.line), std::string::npos) << log;
    }
}

TEST(configuration_file, without_a_file_every_default_is_in_force)
{
    temporary_working_folder folder;
    inifile_free(); // what an earlier test loaded
    load(std::nullopt);

    EXPECT_EQ(read_net_hosting_preferences()->PortNumber, 3453);
    EXPECT_FALSE(read_ui_preferences()->DebugControlBounds);
    EXPECT_STREQ(read_plugin_lookup_preferences()->WebUrl, PLUGIN_LOOKUP_DEFAULT_URL);

    const opengl_preferences *gl = read_opengl_preferences();
    EXPECT_EQ(gl->ClearColor, 0u);
    EXPECT_FALSE(gl->ErasePreviousFrame);
    EXPECT_EQ(gl->MaxAnisotropy, 8);
    EXPECT_EQ(gl->MSAASamples, 1);
    EXPECT_EQ(gl->TextureLodBias, -0.5f);
    // Gathers the switches that are on by default, so that one loop can check the exact value.
    const boolean true_defaults[] = {gl->ReuseContext, gl->UseAppleClientStorage, gl->UseDepthTest, gl->UseMipMaps,
        gl->UseNPO2Textures, gl->UseShaders, gl->UpdateCMapChunked, gl->UseCMapTiles};
    // A default of true is -1, while a "yes" read from a file gives 1. Both count as true in a
    // condition, but a comparison with 1 would fail for the default.
    for (boolean value : true_defaults) EXPECT_EQ(value, -1);
}

TEST(configuration_file, booleans_are_read_by_their_first_letter)
{
    struct row {
        const char *value;
        boolean use_shaders;
    };
    // Since true is 1 when read and -1 by default, the results tell a parsed value from a
    // fallback. "nonsense" is false because of its n and "t" alone is true, while "maybe" and "2"
    // start with nothing known and leave the default.
    const row rows[] = {
        {"no", 0},
        {"No", 0},
        {"false", 0},
        {"0", 0},
        {"nonsense", 0},
        {"yes", 1},
        {"True", 1},
        {"1", 1},
        {"t", 1},
        {"maybe", -1},
        {"", -1},
        {"2", -1},
    };
    for (const row &r : rows) {
        temporary_working_folder folder;
        load(std::string("[Renderer.OpenGL]\nUseShaders = ") + r.value + "\n");
        EXPECT_EQ(read_opengl_preferences()->UseShaders, r.use_shaders) << '"' << r.value << '"';
        // The section exists but lacks this key, so the default has to be filled in key by key and
        // not only when a whole section is missing.
        EXPECT_EQ(read_opengl_preferences()->UseMipMaps, -1) << "other keys keep their defaults";
    }
}

TEST(configuration_file, sections_and_keys_match_in_any_letter_case)
{
    struct row {
        const char *text;
        int32_t port;
    };
    // Numbers may be hexadecimal, so 0x10 gives 16. Text after the digits spoils the number: 12abc
    // falls back to 3453 and does not become 12. Of two lines with the same key the later wins,
    // and the key counts only in its own section.
    const row rows[] = {
        {"[Net.Hosting]\nPortNumber=4000\n", 4000},
        {"[net.hosting]\nportnumber = 4001\n", 4001},
        {"[NET.HOSTING]\nPORTNUMBER = 4002 ; a comment\n", 4002},
        {"[Net.Hosting]\nPortNumber = 4003", 4003}, // no newline after the last line
        {"# comment\n\n[ Net.Hosting ]\r\n  PortNumber = 0x10\r\n", 16},
        {"[Net.Hosting]\nPortNumber = 4\\\n005\n", 4005}, // a backslash joins the next line
        {"[Net.Hosting]\nPortNumber = abc\n", 3453},
        {"[Net.Hosting]\nPortNumber = 12abc\n", 3453},
        {"[Net.Hosting]\nPortNumber = 1\nPortNumber = 2\n", 2},
        {"[Other]\nPortNumber = 4006\n", 3453},
    };
    for (const row &r : rows) {
        temporary_working_folder folder;
        load(r.text);
        EXPECT_EQ(read_net_hosting_preferences()->PortNumber, r.port) << r.text;
    }
}

TEST(configuration_file, strings_floats_and_unparsable_files)
{
    struct row {
        const char *text;
        const char *web_url;
        float lod_bias;
    };
    // Quotes keep the outer spaces and the semicolon, which would otherwise start a comment. A
    // word where a float belongs leaves the default of -0.5. In the last text the line without a
    // key fails the whole file, so the good line after it is lost too.
    const row rows[] = {
        {"[Net.PluginLookup]\nWebUrl = https://example.invalid/find\n[Renderer.OpenGL]\nTextureLodBias = 1.25\n",
            "https://example.invalid/find", 1.25f},
        {"[Net.PluginLookup]\nWebUrl = \"  quoted; kept \" ; comment\n", "  quoted; kept ", -0.5f},
        {"[Net.PluginLookup]\nWebUrl = \"\"\n[Renderer.OpenGL]\nTextureLodBias = high\n", "", -0.5f},
        {"[Net.PluginLookup]\n= no key\nWebUrl = lost\n", PLUGIN_LOOKUP_DEFAULT_URL, -0.5f},
    };
    for (const row &r : rows) {
        temporary_working_folder folder;
        load(r.text);
        EXPECT_STREQ(read_plugin_lookup_preferences()->WebUrl, r.web_url) << r.text;
        // Exact comparison of floats works here because 1.25 and -0.5 have exact binary forms.
        EXPECT_EQ(read_opengl_preferences()->TextureLodBias, r.lod_bias) << r.text;
    }
}

// A section of the kind no subsystem has yet: a list of every value of a key and a double, with both hooks.
struct list_settings {
    // Allocated by inifile_readsec and released by inifile_freesec, which also sets it back to
    // null.
    ini_slist *Names;
    double Scale;
    // Never given in the test's text, so its value can come only from the default hook.
    int32_t Count;
};

// A global, because the hook receives nothing but the record and has nowhere else to keep a count.
int verify_calls;
// The returned number becomes the result of inifile_readsec. Giving -1 for a null list keeps "no
// list" apart from "a list of length 0", which the test relies on for the missing section.
int count_verify(void *record)
{
    ++verify_calls;
    return static_cast<list_settings *>(record)->Names ? static_cast<list_settings *>(record)->Names->list_size : -1;
}
// Runs on the defaults record, not on the current one, and replaces the 0 set there by the test.
void default_count(void *record)
{
    static_cast<list_settings *>(record)->Count = 7;
}

TEST(configuration_file, repeated_keys_give_every_value_in_file_order)
{
    temporary_working_folder folder;
    // The section appears twice and the key in three spellings, yet all count as one key. The Name
    // under [Other] must stay out of the list.
    load("[Plugins]\nName = first\nname = second\n[Other]\nName = elsewhere\n[PLUGINS]\nNAME = third\nScale = 2.5\n");

    // Each row ties a key to a type and to the place of its field, so the type has to fit the
    // member at that offset. The row with a null name ends the table.
    const ini_entry definition[] = {
        {"Name", ini_list_of_strings, offsetof(list_settings, Names)},
        {"Scale", ini_double, offsetof(list_settings, Scale)},
        {"Count", ini_int, offsetof(list_settings, Count)},
        {nullptr, ini_bool, 0},
    };
    list_settings current{};
    list_settings defaults{nullptr, 1.0, 0};
    // The section holds pointers to the three locals above, so they must live as long as it is in
    // use.
    ini_section section = {"Plugins", default_count, count_verify, definition, &current, &defaults};

    verify_calls = 0;
    // The 3 is the list length handed back by count_verify, which shows that the hook ran after
    // the list was filled.
    EXPECT_EQ(inifile_readsec(&section), 3);
    EXPECT_EQ(verify_calls, 1);
    ASSERT_NE(current.Names, nullptr);
    // Copies the text into strings of its own, so the comparison doesn't depend on the list after
    // that.
    std::vector<std::string> names(current.Names->list, current.Names->list + current.Names->list_size);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(current.Scale, 2.5);
    EXPECT_EQ(current.Count, 7) << "the default hook fills the defaults before they are used";

    ini_section missing = section;
    missing.secname = "Nowhere";
    EXPECT_EQ(inifile_readsec(&missing), 0) << "a missing key gives an empty list";
    // Both sections point to the same current record, so freeing through this one also releases
    // what the read through the other left there.
    inifile_freesec(&section);
    EXPECT_EQ(current.Names, nullptr);
}

TEST(configuration_file, the_repeated_key_list_is_built_on_the_parsed_dictionary)
{
    dictionary *parsed = inifile_parse_text("[A]\nk = 1\nK = 2\nk=3\n[b]\nk = 4\n");
    ASSERT_NE(parsed, nullptr);
    // A plain lookup gives the last value, 3, whatever the letter case of the name asked for.
    EXPECT_STREQ(iniparser_getstring(parsed, "A:K", nullptr), "3");
    // Starts at a value that no list can have, so the check proves that the call set it.
    int32_t count = -1;
    const char **list = iniparser_getstringlist(parsed, "a:k", &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0], "1");
    EXPECT_STREQ(list[1], "2");
    EXPECT_STREQ(list[2], "3");
    // The caller frees the array alone. The strings are not freed one by one, and they are
    // compared before the dictionary goes.
    free(list);
    // For an unknown key the count is set to 0 as well, so the 3 from the call before can't be
    // taken for its length.
    EXPECT_EQ(iniparser_getstringlist(parsed, "a:none", &count), nullptr);
    EXPECT_EQ(count, 0);
    iniparser_freedict(parsed);

    EXPECT_EQ(inifile_parse_text("[A]\nnot a setting\n"), nullptr);
    // An overlong value makes the parse fail as a whole. It is not cut short, which would leave a
    // wrong setting that looks valid.
    EXPECT_EQ(inifile_parse_text((std::string("[A]\nk = ") + std::string(2000, 'x') + "\n").c_str()), nullptr);
}


// Once quadratic in the repeats per line, so a few thousand took minutes; every value still comes back in order.
TEST(configuration_file, thousands_of_repeats_of_one_key_keep_every_value_in_file_order)
{
    std::string text = "[Plugins]\n";
    // Numbers each value, so a lost, doubled or misplaced one shows up at its own index below.
    for (int i = 0; i < 4000; ++i) text += "Name = plugin " + std::to_string(i) + "\n";
    dictionary *parsed = inifile_parse_text(text.c_str());
    ASSERT_NE(parsed, nullptr);
    EXPECT_STREQ(iniparser_getstring(parsed, "plugins:name", nullptr), "plugin 3999");
    int32_t count = 0;
    const char **list = iniparser_getstringlist(parsed, "Plugins:Name", &count);
    ASSERT_EQ(count, 4000);
    // ASSERT stops at the first mismatch, where EXPECT could print thousands of failures.
    for (int i = 0; i < count; ++i) ASSERT_EQ(std::string(list[i]), "plugin " + std::to_string(i));
    free(list);
    iniparser_freedict(parsed);
}

// The dictionary holds what setting each line in turn would leave: a later section line over a key of the same
// name clears its value, and entries keep the order of their first appearance.
TEST(configuration_file, the_dictionary_holds_what_setting_each_line_in_turn_leaves)
{
    dictionary *parsed = inifile_parse_text("[a]\nb = 1\n[a:b]\n[c]\nd = 2\nd = 3\n");
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < parsed->n; ++i) keys.push_back(parsed->key[i]);
    // Each setting gives its plain key plus one numbered key per value, with a newline before the
    // number: d = 2 and d = 3 make c:d, c:d\n0 and c:d\n1. The line [a:b] adds no entry because
    // that key is already there from b = 1 in [a].
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a:b", "a:b\n0", "c", "c:d", "c:d\n0", "c:d\n1"}));
    // The section line cleared the plain key's value, so the lookup falls back to the null given
    // as default, although the key is still in the list above.
    EXPECT_EQ(iniparser_getstring(parsed, "a:b", nullptr), nullptr);
    EXPECT_STREQ(iniparser_getstring(parsed, "c:d", nullptr), "3");
    iniparser_freedict(parsed);
}

TEST(configuration_file, settings_stay_when_the_file_goes_away)
{
    temporary_working_folder folder;
    load("[Net.Hosting]\nPortNumber = 5000\n");
    EXPECT_EQ(read_net_hosting_preferences()->PortNumber, 5000);
    ASSERT_EQ(unlink("preferences/poweruser.txt"), 0);
    // Called directly and not through load, so that no file is written back in between.
    inifile_load();
    EXPECT_EQ(read_net_hosting_preferences()->PortNumber, 5000) << "a missing file releases nothing";
    // The file has the section but no port, so the result is the default and not the 5000 loaded
    // earlier.
    load("[Net.Hosting]\n");
    EXPECT_EQ(read_net_hosting_preferences()->PortNumber, 3453) << "a file that exists replaces what was loaded";
    // Releases the settings so that they don't reach the tests that run after this one.
    inifile_free();
}

} // namespace
} // namespace vesk
