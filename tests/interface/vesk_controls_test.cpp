// vesk_controls_test.cpp: a layout naming every game kind builds each as its own control, and a refused
// registration is reported.

#include <gtest/gtest.h>

#include <vector>

#include "content/dialog_writer.h"
#include "dialogs/banner_control.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/game_list_pref_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/monster_status_control.h"
#include "dialogs/player_list_buddy_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/postgame_report_control.h"
#include "dialogs/prologue_control.h"
#include "dialogs/room_graphic_control.h"
#include "dialogs/snapshot_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tag_list_control.h"
#include "interface/vesk_controls.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"

namespace vesk {
namespace {

constexpr tag ALL_KINDS_DIALOG = make_tag("tall");

// One expected pairing of a control kind with its procedure. The name repeats the tag as text so
// that a failure can say which kind it was.
struct kind_row {
    tag kind;
    const char *name;
    control_def_proc handler;
};

// The generic static text first: its tag differs from the unit status panel's only in case.
const kind_row game_kinds[] = {
    {make_tag("stat"), "stat", static_text_control_def_proc},
    {make_tag("chat"), "chat", chat_list_control_def_proc},
    {make_tag("plli"), "plli", player_list_control_def_proc},
    {make_tag("pbli"), "pbli", buddy_list_control_def_proc},
    {make_tag("poli"), "poli", order_list_control_def_proc},
    {make_tag("bann"), "bann", banner_control_handler},
    {make_tag("cgrf"), "cgrf", carnage_graph_control_handler},
    {make_tag("cstt"), "cstt", carnage_stats_list_control_handler},
    {make_tag("ched"), "ched", carnage_header_control_handler},
    {make_tag("room"), "room", room_graphic_control_handler},
    {make_tag("game"), "game", game_graphic_control_handler},
    {make_tag("gaml"), "gaml", game_list_control_handler},
    {make_tag("opak"), "opak", game_list_pref_control_handler},
    {make_tag("snap"), "snap", snapshot_control_handler},
    {make_tag("ipop"), "ipop", icon_popup_control_def_proc},
    {make_tag("STAT"), "STAT", monster_status_control_handler},
    {make_tag("prol"), "prol", prologue_control_def_proc},
    {make_tag("keyb"), "keyb", keybinding_control_def_proc},
    {make_tag("lstg"), "lstg", tag_list_control_def_proc},
    {make_tag("repo"), "repo", postgame_report_control_def_proc},
    {make_tag("lstp"), "lstp", plugin_list_control_def_proc},
    {make_tag("lstm"), "lstm", entry_point_list_control_def_proc},
    {make_tag("mpll"), "mpll", missing_plugins_list_control_handler},
};
// Taken from the table, so a row added there is also laid out, built and checked. It is an int16_t
// because item numbers, which run from 1 to this count, are of that type.
constexpr int16_t KIND_COUNT = int16_t(sizeof(game_kinds) / sizeof(game_kinds[0]));

// Adds a dialog with one item per table row to the tags the base fixture loads, so the kinds are
// built from a layout as in the game.
class vesk_control_kinds : public test::field_font_fixture {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        content_dialog layout;
        layout.bounds = {0, 0, 460, 640};
        // The top wraps at 400, so rows of four alternate between 0 and 200: item 5 lands at 200,
        // 150 and item 9 at 0, 150, the same place as item 1. Overlapping does no harm to a test
        // that only looks at how the controls were built.
        for (int16_t i = 0; i < KIND_COUNT; ++i) {
            // Side by side in rows of four, large enough for the game description's 388 x 188.
            int16_t top = int16_t(200 * (i / 4) % 400), left = int16_t(150 * (i % 4));
            layout.items.push_back(
                {game_kinds[i].kind, int16_t(i + 1), {top, left, int16_t(top + 190), int16_t(left + 390)}, ""});
        }
        content_tag t = make_dialog_definition_tag(ALL_KINDS_DIALOG, "every kind", layout);
        // The tag goes into the list of the file it names as its own.
        files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    // Dialogs are closed before the base fixture takes down what they were built from, including
    // when a failed assertion left one open.
    void TearDown() override
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        field_font_fixture::TearDown();
    }
    test::registered_control_kinds kinds;
};

// Both the kind and the procedure are compared. "stat" and "STAT" differ only in case, so a lookup
// that ignored case would give one of them the other's procedure.
TEST_F(vesk_control_kinds, a_layout_naming_every_game_kind_builds_each_with_its_own_procedure)
{
    dialog_data *dialog = new_dialog(ALL_KINDS_DIALOG, nullptr, nullptr, NONE, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(get_dialog_item_count(dialog), KIND_COUNT);
    for (int16_t i = 0; i < KIND_COUNT; ++i) {
        SCOPED_TRACE(game_kinds[i].name);
        const control_data *control = find_control(dialog, int16_t(i + 1));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->tag, game_kinds[i].kind);
        EXPECT_EQ(control->handler, game_kinds[i].handler);
    }
}

// A registrar that refuses one kind and takes the others.
tag refused_kind;
// The kind to refuse is kept in a global because the registrar is passed as a plain function and
// cannot carry state. All other kinds go on to the real registration.
boolean refusing_registrar(file_tag kind, control_def_proc handler)
{
    if (kind == refused_kind) return false;
    return register_control_handler(kind, handler);
}

// Refuses a kind at the start, in the middle and at the end of the table, so stopping at the first
// refusal would leave later kinds without a handler and be noticed. Index 0, the generic static
// text, stays out of both loops.
TEST(vesk_control_registration, one_refused_kind_makes_the_start_up_fail_and_the_rest_are_still_registered)
{
    test::registered_control_kinds kinds;
    for (int16_t refused : {1, 15, KIND_COUNT - 1}) {
        SCOPED_TRACE(game_kinds[refused].name);
        // Cleared on each pass, or handlers registered in the pass before would satisfy the checks
        // below.
        dispose_control_handlers();
        refused_kind = game_kinds[refused].kind;
        EXPECT_FALSE(register_vesk_controls_with(refusing_registrar));
        EXPECT_EQ(find_control_handler(refused_kind), nullptr);
        for (int16_t i = 1; i < KIND_COUNT; ++i) {
            if (game_kinds[i].kind != refused_kind) {
                EXPECT_EQ(find_control_handler(game_kinds[i].kind), game_kinds[i].handler) << game_kinds[i].name;
            }
        }
    }
    // Starting from nothing again, the ordinary registration must take every kind and report
    // success.
    dispose_control_handlers();
    EXPECT_TRUE(register_vesk_controls());
}

} // namespace
} // namespace vesk
