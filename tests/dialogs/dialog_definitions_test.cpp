// dialog_definitions_test.cpp: definitions loaded into items: list order, texts from the definition or its 'ditl'
// list, appended definitions, the bounds alone, and definitions whose counts do not fit their data.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/big_endian.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Writes dialog definitions, some of them damaged on purpose, into foundation tag files and checks
// the items, texts, bounds and logged errors that loading them gives. A test builds its
// definitions with the small helpers, hands them to open_with in one call, then opens dialogs
// through open_dialog, which remembers them for disposal. Items are then read back through
// item_ids and text_of. Damaged definitions should give an empty dialog and a pending error, while
// a missing one ends the program and is therefore tried in a child process.
constexpr rectangle2d DIALOG_BOUNDS = {40, 60, 240, 380};

// Places the item by its id, so that bounds show which item is which: id 2 gets a top of 20 and a
// bottom of 28, between 5 and 100 across.
content_dialog_item text_item(int16_t id, const char *text)
{
    return {DIALOG_STATIC_TEXT_ITEM_TAG, id, {int16_t(10 * id), 5, int16_t(10 * id + 8), 100}, text};
}

content_dialog dialog_of(std::vector<content_dialog_item> items)
{
    return {DIALOG_BOUNDS, std::move(items)};
}

// Tests add to the dialogs list through open_dialog and leave the disposal to TearDown. Tag files
// are opened only by tests that call open_with, and the opened flag tells TearDown whether there
// is anything to close.
class dialog_definitions : public ::testing::Test {
protected:
    void SetUp() override { test::started_log_path(); }
    void TearDown() override
    {
        // Dialogs go before the string definitions and tag files that they were loaded from.
        for (dialog_data *dialog : dialogs) dispose_dialog(dialog);
        if (!opened) return;
        dispose_string_definitions_from_old_map();
        tag_files_close();
        reset_error_state();
    }

    // The tag system on foundation files that hold the tags.
    void open_with(const std::vector<content_tag> &tags)
    {
        // An ASSERT here leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE. The call also fails if the folder exists, so a test can open
        // its files only once and must pass its tags together.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // The string definitions are created once per process, hence the static flag. Their
        // contents for a map are set up at each opening and disposed in TearDown.
        static bool strings_started = false;
        if (!strings_started) initialize_string_definitions();
        strings_started = true;
        initialize_string_definitions_for_new_map();
        opened = true;
    }

    // The pointer may be null and is recorded only when it is not, so a test that reads the dialog
    // should check it first.
    dialog_data *open_dialog(tag definition)
    {
        dialog_data *dialog = new_dialog(definition, nullptr, nullptr, NONE, 0);
        if (dialog) dialogs.push_back(dialog);
        return dialog;
    }

    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    std::vector<dialog_data *> dialogs;
    bool opened = false;
};

// Follows the control list from its head. The item made last stands first, so the ids come out
// against file order.
std::vector<int16_t> item_ids(dialog_data *dialog)
{
    std::vector<int16_t> ids;
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        ids.push_back(control->item_id);
    }
    return ids;
}

// The text an item was made with, read through its kind: static texts and buttons keep it in records of their own.
std::string text_of(dialog_data *dialog, int16_t id)
{
    const control_data *control = find_control(dialog, id);
    // An item that is missing or has no extra data gives "(none)", which keeps it apart from an
    // item whose text is empty.
    if (!control || !control->extra_data) return "(none)";
    char text[256] = "";
    if (control->tag == DIALOG_STATIC_TEXT_ITEM_TAG) {
        get_bitmap_dialog_static_item_text(dialog, id, text, int16_t(sizeof(text)));
    } else if (control->tag == DIALOG_BUTTON_TAG) {
        get_button_control_name(dialog, id, text, int(sizeof(text)));
    } else {
        // Other kinds have their extra data read directly as a string, so this helper suits only
        // kinds that keep a terminated text at its start.
        return static_cast<const char *>(control->extra_data);
    }
    return text;
}

TEST_F(dialog_definitions, records_in_file_order_make_the_item_list_in_reverse)
{
    tag subgroup = make_tag("t123");
    content_dialog definition = dialog_of({text_item(1, "one"), text_item(2, "two"), text_item(3, "three")});
    // The middle item becomes a button but keeps its id, bounds and text, so the test also covers
    // a list of mixed kinds.
    definition.items[1].kind = DIALOG_BUTTON_TAG;
    ASSERT_NO_FATAL_FAILURE(open_with({make_dialog_definition_tag(subgroup, "three items", definition)}));

    dialog_data *dialog = open_dialog(subgroup);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(item_ids(dialog), (std::vector<int16_t>{3, 2, 1}));
    EXPECT_EQ(dialog->bounds.left, 60);
    EXPECT_EQ(dialog->bounds.bottom, 240);
    EXPECT_EQ(text_of(dialog, 1), "one");
    EXPECT_EQ(text_of(dialog, 3), "three");
    control_data *second = find_control(dialog, 2);
    EXPECT_EQ(second->tag, DIALOG_BUTTON_TAG);
    EXPECT_EQ(second->handler, find_control_handler(DIALOG_BUTTON_TAG));
    EXPECT_EQ(second->bounds.top, 20);
    EXPECT_EQ(second->bounds.right, 100);
}

TEST_F(dialog_definitions, a_ditl_list_of_the_same_subgroup_gives_the_texts_by_item_id)
{
    tag subgroup = make_tag("tdtl");
    // The items' own texts are all the same, so a text that came from the definition instead of
    // the list would show at once.
    content_dialog definition = dialog_of({text_item(1, "own"), text_item(5, "own"), text_item(9, "own")});
    ASSERT_NO_FATAL_FAILURE(open_with({make_dialog_definition_tag(subgroup, "listed", definition),
        make_dialog_string_list_tag(subgroup, "listed", {"s0", "s1", "s2", "s3", "s4"})}));

    dialog_data *dialog = open_dialog(subgroup);
    ASSERT_NE(dialog, nullptr);
    // Item id n takes string n - 1: id 1 gives s0 and id 5 gives s4. Id 9 would need string 8 of a
    // list of five, and gets an empty text rather than its own.
    EXPECT_EQ(text_of(dialog, 1), "s0");
    EXPECT_EQ(text_of(dialog, 5), "s4");
    EXPECT_EQ(text_of(dialog, 9), "") << "past the end of the list";
}

TEST_F(dialog_definitions, an_appended_definition_counts_its_ids_and_strings_on_from_the_items_held)
{
    tag first = make_tag("tfst");
    tag more = make_tag("tmor");
    content_dialog appended = dialog_of({text_item(1, "own"), text_item(2, "own")});
    // Bounds unlike the first dialog's, so that the last check would notice if appending replaced
    // them.
    appended.bounds = {0, 0, 5, 5};
    ASSERT_NO_FATAL_FAILURE(open_with({
        make_dialog_definition_tag(first, "four items",
            dialog_of({text_item(1, "a"), text_item(2, "b"), text_item(3, "c"), text_item(4, "d")})),
        make_dialog_definition_tag(more, "two more", appended),
        make_dialog_string_list_tag(more, "two more", {"m0", "m1", "m2", "m3", "m4", "m5", "m6"}),
    }));

    dialog_data *dialog = open_dialog(first);
    ASSERT_NE(dialog, nullptr);
    append_ditl(dialog, more);
    // Four items are held, so the appended ids 1 and 2 become 5 and 6. Their strings shift as
    // well: id 5 reads string 4, m4, and the first four strings of the list go unused here.
    EXPECT_EQ(item_ids(dialog), (std::vector<int16_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(text_of(dialog, 5), "m4");
    EXPECT_EQ(text_of(dialog, 6), "m5");
    // The first definition has no string list of its own, and appending one that has a list leaves
    // the earlier texts as they were.
    EXPECT_EQ(text_of(dialog, 4), "d");
    EXPECT_EQ(dialog->bounds.right, DIALOG_BOUNDS.right) << "the dialog keeps its own bounds";
}

TEST_F(dialog_definitions, an_unregistered_kind_keeps_its_place_in_the_count_and_ids)
{
    tag first = make_tag("tunk");
    content_dialog definition = dialog_of({text_item(1, "a"), text_item(2, "b"), text_item(3, "c")});
    definition.items[1].kind = make_tag("zzzz");
    ASSERT_NO_FATAL_FAILURE(open_with({make_dialog_definition_tag(first, "unknown kind", definition),
        make_dialog_definition_tag(make_tag("tone"), "one more", dialog_of({text_item(1, "x")}))}));

    // The capture has to start before the dialog is opened, as the assert is logged while the
    // items load.
    test::log_capture log;
    dialog_data *dialog = open_dialog(first);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(log.contains("assert: control->handler")) << log.text();
    EXPECT_EQ(item_ids(dialog), (std::vector<int16_t>{3, 2, 1}));
    // The item without a handler stays in the list but is marked invisible. Dropping it would
    // shift the ids given to appended items.
    EXPECT_TRUE(find_control(dialog, 2)->flags & _control_invisible_flag);
    append_ditl(dialog, make_tag("tone"));
    // Three items are held, the unknown one included, so the appended id 1 becomes 4 and not 3.
    EXPECT_EQ(text_of(dialog, 4), "x");
}

TEST_F(dialog_definitions, the_bounds_alone_come_from_the_header)
{
    tag subgroup = make_tag("tbnd");
    tag empty = make_tag("temp");
    tag version_2 = make_tag("tver");
    content_dialog newer = dialog_of({text_item(1, "v2")});
    newer.version = 2;
    // The last tag is 11 bytes long, one less than the 12 byte header, so no bounds can be read
    // from it.
    ASSERT_NO_FATAL_FAILURE(open_with({make_dialog_definition_tag(subgroup, "bounds", dialog_of({text_item(1, "")})),
        make_dialog_definition_tag(empty, "no items", dialog_of({})),
        make_dialog_definition_tag(version_2, "version 2", newer),
        make_content_tag(DIALOG_GROUP_TAG, make_tag("tsht"), "short", std::vector<byte>(11))}));

    rectangle2d bounds = {};
    EXPECT_TRUE(get_dialog_bounds_from_file(subgroup, &bounds));
    EXPECT_EQ(bounds.top, DIALOG_BOUNDS.top);
    EXPECT_EQ(bounds.right, DIALOG_BOUNDS.right);
    // Without a place for the bounds the answer is false, even for a definition that exists. A
    // missing tag also gives false here, whereas loading the items of a missing definition ends
    // the program.
    EXPECT_FALSE(get_dialog_bounds_from_file(subgroup, nullptr));
    EXPECT_FALSE(get_dialog_bounds_from_file(make_tag("none"), &bounds));
    EXPECT_FALSE(get_dialog_bounds_from_file(make_tag("tsht"), &bounds));

    dialog_data *no_items = open_dialog(empty);
    ASSERT_NE(no_items, nullptr);
    // A definition without items is valid: the dialog is made empty and still takes its bounds
    // from the header.
    EXPECT_EQ(get_dialog_item_count(no_items), 0);
    EXPECT_EQ(no_items->bounds.bottom, DIALOG_BOUNDS.bottom);

    test::log_capture log;
    // Cleared so that the left edge checked below must come from the version 2 header and not from
    // the earlier read.
    bounds = {};
    EXPECT_TRUE(get_dialog_bounds_from_file(version_2, &bounds));
    EXPECT_EQ(bounds.left, DIALOG_BOUNDS.left);
    dialog_data *newer_dialog = open_dialog(version_2);
    EXPECT_EQ(text_of(newer_dialog, 1), "v2") << "a newer version is logged and loaded";
    EXPECT_TRUE(log.contains("assert: dialog_header.version==CURRENT_DIALOG_VERSION")) << log.text();
}

// The writer's bytes for 'stat' items 1.. with these texts, then the stored count set and the last bytes cut.
std::vector<byte> damaged_definition(const std::vector<std::string> &texts, int16_t count_stored, size_t bytes_cut)
{
    std::vector<content_dialog_item> items;
    for (size_t i = 0; i < texts.size(); ++i) items.push_back(text_item(int16_t(i + 1), texts[i].c_str()));
    std::vector<byte> data = build_dialog_definition_data(dialog_of(items));
    // The item count is the big-endian 16-bit number at byte 2. Writing it after the data is built
    // lets it disagree with the records, and -1 is stored as 0xFFFF.
    test::put_be16(data, 2, uint16_t(count_stored));
    // The texts come last, so a small cut takes their end. With no items there is only the 12 byte
    // header, and cutting 1 leaves 11.
    data.resize(data.size() - bytes_cut);
    return data;
}

// Items 1, 2 and 1 again: each kind finds its item by id, so such a file is refused.
std::vector<byte> duplicated_id_definition()
{
    return build_dialog_definition_data(dialog_of({text_item(1, "a"), text_item(2, "b"), text_item(1, "c")}));
}

// One damaged definition and what loading it should give. A refused case lists no texts, because
// its dialog is expected to hold no items.
struct corruption_case {
    const char *what;
    std::vector<byte> data;
    bool refused;
    std::vector<std::string> texts; // of items 1.. when loaded
};

TEST_F(dialog_definitions, counts_that_do_not_fit_the_data_are_refused_and_texts_end_with_the_area)
{
    // The texts follow one another, each ending in a zero byte. "abc" and an empty text take 5
    // bytes, and cutting 2 leaves "abc" without its end, which still reads as "abc" followed by an
    // empty text. Two empty texts take 2 bytes, and cutting both leaves no text area at all.
    // Records that fail to fit refuse the definition, while texts that run out are read as ended
    // or empty.
    const corruption_case cases[] = {
        {"11 bytes", damaged_definition({}, 0, 1), true, {}},
        {"count -1", damaged_definition({}, -1, 0), true, {}},
        {"count past the tag", damaged_definition({"a", "b"}, 3, 0), true, {}},
        {"no terminator", damaged_definition({"abc", ""}, 2, 2), false, {"abc", ""}},
        {"texts for the first two only", damaged_definition({"a", "b", ""}, 3, 2), false, {"a", "b", ""}},
        {"no text area", damaged_definition({"", ""}, 2, 2), false, {"", ""}},
        {"two items of one id", duplicated_id_definition(), true, {}},
    };
    std::vector<content_tag> tags;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Adding the index gives each case a subgroup of its own, and the loop below builds the
        // same tag again from the same index.
        tags.push_back(make_content_tag(DIALOG_GROUP_TAG, make_tag("tcr0") + tag(i), cases[i].what, cases[i].data));
    }
    ASSERT_NO_FATAL_FAILURE(open_with(tags));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const corruption_case &c = cases[i];
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so that an error logged by an earlier one is not counted
        // again.
        test::log_capture log;
        dialog_data *dialog = open_dialog(make_tag("tcr0") + tag(i));
        // Even a refused definition gives a dialog, so callers learn of the damage from the
        // pending error and not from a null pointer.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(log.contains("Error: Data Corrupted"), c.refused) << log.text();
        EXPECT_EQ(pending_error_code(), c.refused ? _error_data_corrupted : _error_none);
        // The pending error would otherwise still be there when the next case expects none.
        reset_error_state();
        // For a refused case this expects 0, so no part of the damaged records may remain as
        // items. It is an ASSERT because the texts below are read by item id.
        ASSERT_EQ(get_dialog_item_count(dialog), int(c.texts.size()));
        for (size_t item = 0; item < c.texts.size(); ++item) {
            EXPECT_EQ(text_of(dialog, int16_t(item + 1)), c.texts[item]);
        }
    }
}

TEST_F(dialog_definitions, a_missing_definition_ends_the_program_with_status_minus_1)
{
    // The tag system is opened on files without any tags, so the lookup itself works and simply
    // finds nothing.
    ASSERT_NO_FATAL_FAILURE(open_with({}));
    test::log_capture log;
    // The call does not return, so it runs in a child process and the test goes on in the parent.
    // The loader is called directly on a zeroed dialog.
    test::child_result result = test::run_in_child([] {
        dialog_data dialog = {};
        load_controls_and_dialog_bounds(&dialog, make_tag("gone"), nullptr, 0);
    });
    ASSERT_TRUE(result.exited) << result.output;
    // Only the low 8 bits of an exit status reach the parent, so -1 arrives as 255.
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_TRUE(log.contains("Error: Data Missing in ")) << log.text();
    EXPECT_TRUE(log.contains(": Unable to find dialog definiton 'gone'.\n")) << log.text();
}

} // namespace
} // namespace vesk
