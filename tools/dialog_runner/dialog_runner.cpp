// dialog_runner.cpp: a test program: starts the shell in its own folder as the game does, opens one dialog
// definition there and runs it modally over the menu's frame, printing the item hit. A run that outlasts its time
// limit ends with status 3, so that a hung dialog fails its test instead of holding it.
//
//   dialog_runner DEFINITION [SECONDS [controls | lobby | choosers]]
//   dialog_runner preferences
//   dialog_runner plugins
//   dialog_runner protocol | create_join
//   dialog_runner parameters MAPSET
//
// "preferences" runs the preferences dialog itself until OK or Cancel ends it (the caller bounds its time);
// "plugins" runs the plugins dialog over an empty list and prints the list it leaves, a plugin a line; "protocol" and
// "create_join" run the network game's protocol and create-or-join dialogs and print what they answer; "parameters"
// runs the network game parameters dialog over a game on the mapset named and prints the game it leaves.
//
// With "controls", checkboxes, radio buttons and tabs report their hits and states without ending the run, a radio
// button sets its family (the radio buttons next to it in id order), every tab control gets three tabs and every push
// button the first letter of its name, in lower case, as its keyboard equivalent. String lists get 200 rows ("Row 0"
// on) whose double click presses item 1, popups 10 rows ("Choice 0" on), double arrows the range 0..100 at 50 and
// sliders 0..100 at 0; their hits do not end the run either, and when it ends each prints its value, edit fields
// their texts. Icon popups take the folder's icon collection ('icon': ten icons in four rows, chosen 0), colour pickers start
// grey; their choices do not end the run and are printed at its end too. With "lobby", its lobby lists and game
// card are filled (runner_lobby.h). With "choosers", its plugin, map and missing plugins lists and post-game items are
// filled (runner_choosers.h).

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

#include <cctype>
#include <cstring>

#include "content/picture_controls_writer.h"
#include "dialog_runner/runner_choosers.h"
#include "dialog_runner/runner_kind.h"
#include "dialog_runner/runner_lobby.h"
#include "dialogs/button_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/list_control.h"
#include "dialogs/popup_control.h"
#include "dialogs/slider_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/plugins.h"
#include "game/new_game_data.h"
#include "graphics/shapes.h"
#include "interface/choose_plugins.h"
#include "interface/preferences_dialog.h"
#include "interface/vesk_controls.h"
#include "net/create_join_dialog.h"
#include "net/game_parameters_dialog.h"
#include "net/lan_enumeration.h"
#include "net/net_module_manager.h"
#include "net/network_preferences.h"
#include "net/protocol_dialog.h"
#include "net/vesk_networking.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/main.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

constexpr int STARTING_FRAMES = 10;
constexpr int DEFAULT_SECONDS = 30;

struct run_limit {
    uint32_t end_tick;
    bool expired;
};

bool end_at_the_time_limit(void *user_data, action_data *action)
{
    auto *limit = static_cast<run_limit *>(user_data);
    if (action || int32_t(machine_tick_count() - limit->end_tick) < 0) return false;
    limit->expired = true;
    return true;
}

bool is_kind(dialog_data *dialog, int16_t item_id, tag kind)
{
    const control_data *control = find_control(dialog, item_id);
    return control && control->tag == kind;
}

bool is_edit_field(tag kind)
{
    return kind == DIALOG_EDITTEXT_TAG || kind == DIALOG_PASSWORD_EDITTEXT_TAG;
}

// The row at the list's top edge: how far it is scrolled.
int16_t top_row(dialog_data *dialog, int16_t item_id)
{
    const control_data *control = find_control(dialog, item_id);
    point2d where = {int16_t(control->bounds.left + 4), int16_t(control->bounds.top + 4)};
    return bitmap_list_get_row_at_point(dialog, item_id, where, nullptr);
}

void report_controls(dialog_data *dialog, int16_t item_id, action_data *)
{
    if (is_kind(dialog, item_id, DIALOG_RADIO_BUTTON_TAG)) {
        int16_t first = item_id, last = item_id;
        while (is_kind(dialog, int16_t(first - 1), DIALOG_RADIO_BUTTON_TAG)) --first;
        while (is_kind(dialog, int16_t(last + 1), DIALOG_RADIO_BUTTON_TAG)) ++last;
        set_radio_button_family(dialog, first, item_id, last);
        printf("radio %d of %d..%d\n", int(item_id), int(first), int(last));
    } else if (is_kind(dialog, item_id, DIALOG_CHECKBOX_BUTTON_TAG)) {
        printf("checkbox %d state %d\n", int(item_id), int(get_checkbox_state(dialog, item_id)));
    } else if (is_kind(dialog, item_id, DIALOG_TABBED_BUTTON_TAG)) {
        printf("tab control %d tab %d\n", int(item_id), int(get_selected_tab(dialog, item_id)));
    } else if (is_kind(dialog, item_id, DIALOG_STRING_LIST_TAG)) {
        printf("list %d top row %d\n", int(item_id), int(top_row(dialog, item_id)));
    } else if (!is_edit_field(find_control(dialog, item_id)->tag) && !is_kind(dialog, item_id, DIALOG_POPUP_TAG)
        && !is_kind(dialog, item_id, DIALOG_DOUBLE_ARROW_TAG) && !is_kind(dialog, item_id, DIALOG_SLIDER_CONTROL)
        && !is_kind(dialog, item_id, ICON_POPUP_CONTROL_TAG) && !is_kind(dialog, item_id, DIALOG_COLOR_PICKER_TAG)) {
        return;
    }
    fflush(stdout);
    record_modal_item_hit(dialog, NONE);
}

void print_values(dialog_data *dialog)
{
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        const int id = control->item_id;
        if (control->tag == DIALOG_STRING_LIST_TAG) {
            printf("list %d selected %d top row %d\n", id,
                int(get_string_list_selected_identifier(dialog, control->item_id)),
                int(top_row(dialog, control->item_id)));
        } else if (control->tag == DIALOG_POPUP_TAG) {
            printf("popup %d value %d\n", id, int(get_popup_value(dialog, control->item_id)));
        } else if (control->tag == DIALOG_DOUBLE_ARROW_TAG) {
            printf("arrows %d value %d\n", id, int(get_double_arrow_control_value(dialog, control->item_id)));
        } else if (control->tag == DIALOG_SLIDER_CONTROL) {
            printf("slider %d value %d\n", id, get_slider_value(dialog, control->item_id));
        } else if (control->tag == ICON_POPUP_CONTROL_TAG) {
            printf("icon popup %d value %d of %d\n", id, int(get_icon_popup_value(dialog, control->item_id)),
                int(get_icon_popup_maximum_count(dialog, control->item_id)));
        } else if (control->tag == DIALOG_COLOR_PICKER_TAG) {
            rgb_color color = {};
            get_color_picker_color(dialog, control->item_id, &color);
            printf("color picker %d color %04x %04x %04x\n", id, unsigned(color.red), unsigned(color.green),
                unsigned(color.blue));
        } else if (is_edit_field(control->tag)) {
            char text[256];
            get_bitmap_dialog_edit_item_text(dialog, control->item_id, text, int16_t(sizeof(text)));
            printf("edit %d text \"%s\"\n", id, text);
        }
    }
    fflush(stdout);
}

void report_lobby(dialog_data *dialog, int16_t item_id, action_data *)
{
    if (report_runner_lobby_hit(dialog, item_id)) record_modal_item_hit(dialog, NONE);
}

void report_choosers(dialog_data *dialog, int16_t item_id, action_data *)
{
    if (report_runner_choosers_hit(dialog, item_id)) record_modal_item_hit(dialog, NONE);
}

void prepare_controls(dialog_data *dialog)
{
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        if (control->tag == DIALOG_TABBED_BUTTON_TAG) {
            set_number_of_tabs(dialog, control->item_id, 3);
            const char *names[] = {"Alpha", "Beta", "Gamma"};
            for (int16_t i = 0; i < 3; ++i) set_tab_name(dialog, control->item_id, i, names[i]);
        } else if (control->tag == DIALOG_STRING_LIST_TAG) {
            for (int row = 0; row < 200; ++row) {
                char text[32];
                snprintf(text, sizeof(text), "Row %d", row);
                add_string_to_list(dialog, control->item_id, text, row, true);
            }
            bitmap_set_listbox_doubleclick_itemhit(dialog, control->item_id, 1);
        } else if (control->tag == DIALOG_POPUP_TAG) {
            for (int row = 0; row < 10; ++row) {
                char text[32];
                snprintf(text, sizeof(text), "Choice %d", row);
                append_string_to_popup(dialog, control->item_id, text);
            }
            set_popup_value(dialog, control->item_id, 0);
        } else if (control->tag == DIALOG_DOUBLE_ARROW_TAG) {
            set_double_arrow_control_value(dialog, control->item_id, 0, 100, 50);
        } else if (control->tag == DIALOG_SLIDER_CONTROL) {
            set_slider_extrema(dialog, control->item_id, 0, 100);
            set_slider_value(dialog, control->item_id, 0);
        } else if (control->tag == ICON_POPUP_CONTROL_TAG) {
            const int16_t icons = try_definition_tag_to_index(&collection_definitions, ICON_COLLECTION_TAG, false,
                false);
            if (icons != NONE) {
                set_icon_popup_control_information(dialog, control->item_id, icons, ICON_SEQUENCE_10,
                    ICON_HIGHLIGHT_SEQUENCE, NONE, 0, 3);
                // Three columns of ten: four rows.
                set_icon_popup_row_count(dialog, control->item_id, 4);
            }
        } else if (control->tag == DIALOG_COLOR_PICKER_TAG) {
            const rgb_color grey = {0x8000, 0x8000, 0x8000, 0};
            set_color_picker_color(dialog, control->item_id, &grey);
        } else if (control->tag == DIALOG_BUTTON_TAG) {
            char name[MAXIMUM_BUTTON_NAME_LENGTH + 1];
            get_button_control_name(dialog, control->item_id, name, int(sizeof(name)));
            if (name[0]) {
                set_dialog_item_keyboard_equivalent(dialog, control->item_id,
                    int16_t(tolower(static_cast<unsigned char>(name[0]))), NONE);
            }
        }
    }
}

// The dialog's result, a line the tests read.
void run_game_parameters_dialog(const char *mapset)
{
    net_game_description game = {};
    new_game_parameter_data parameters = {};
    parameters.type = _game_type_networked;
    parameters.time_limit = 18000;
    parameters.maximum_players = 8;
    parameters.maximum_teams = -1;
    parameters.difficulty_level = 2;
    build_net_game_description(&game, "Runner game", "", &parameters, WELLKNOWN_VESK_PORT, 0, 1);
    game.ping_time = NONE;
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        if (!strcmp(get_plugin_data(i)->name, mapset)) game.host = get_plugin_data(i)->checksum;
    }
    printf("parameters open\n");
    fflush(stdout);
    boolean accepted = netgame_parameters_dialog(&game, _called_from_local_dialog, false, false);
    set_keyboard_queue_task_state(false);
    printf("parameters %s: name \"%s\" map %s scoring %d time %d planning %d options %08x\n",
        accepted ? "accepted" : "cancelled", game.name, tag_to_string(game.parameters.scenario_tag),
        int(game.parameters.scoring), int(game.parameters.time_limit), int(game.parameters.pregame_time_limit),
        unsigned(game.parameters.option_flags));
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DEFINITION [SECONDS]\n", argv[0]);
        return 2;
    }
    tag definition = string_to_tag(argv[1]);
    int seconds = argc > 2 ? atoi(argv[2]) : DEFAULT_SECONDS;
    if (seconds < 1 || seconds > 600) seconds = DEFAULT_SECONDS;

    set_keyboard_queue_task_state(false);
    initialize_environment(argc, argv);
    register_vesk_controls();
    register_control_handler(RUNNER_BOX_KIND, runner_box_def_proc);
    initialize_vesk();
    InitUber();
    initialize_main_globals();
    set_game_state(_game_state_displaying_main_menu);
    set_keyboard_queue_task_state(true);
    // The menu is entered and its screen opened by the first frames.
    for (int frame = 0; frame < STARTING_FRAMES; ++frame) update_everything();

    // The preferences dialog runs whole, its panels reading and saving the records in the folder.
    if (strcmp(argv[1], "preferences") == 0) {
        printf("preferences open\n");
        fflush(stdout);
        handle_preferences_dialog(false);
        set_keyboard_queue_task_state(false);
        printf("preferences closed\n");
        fflush(stdout);
        quit_quietly(0);
    }
    if (strcmp(argv[1], "plugins") == 0) {
        byte list[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE] = {};
        tag_file_plugins_encode(nullptr, 0, list);
        printf("plugins open\n");
        fflush(stdout);
        do_choose_plugins_dialog(list, _called_from_local_dialog);
        set_keyboard_queue_task_state(false);
        int16_t indexes[MAXIMUM_ENCODED_PLUGINS] = {}, count = 0;
        tag_file_plugins_decode(indexes, &count, list, nullptr);
        for (int16_t i = 0; i < count; ++i) printf("active: %s\n", get_plugin_data(indexes[i])->name);
        printf("plugins closed\n");
        fflush(stdout);
        quit_quietly(0);
    }
    // The network game's first dialogs run whole; what each answers is printed.
    if (strcmp(argv[1], "protocol") == 0 || strcmp(argv[1], "create_join") == 0) {
        printf("%s open\n", argv[1]);
        fflush(stdout);
        if (argv[1][0] == 'p') {
            player_appearance_data appearance = {};
            strlcpy(appearance.name, "Runner", sizeof(appearance.name));
            strlcpy(appearance.team_name, "Runner's Team", sizeof(appearance.team_name));
            appearance.primary_color = {0xC000, 0x2000, 0x2000, 0};
            appearance.secondary_color = {0x2000, 0x2000, 0xC000, 0};
            uint32_t protocol = kTCPIPProtocol, flags = 0;
            char login[PROTOCOL_LOGIN_LENGTH] = "", password[PROTOCOL_PASSWORD_LENGTH] = "";
            int16_t result = net_select_protocol(&appearance, &protocol, &flags, login, password);
            printf("protocol result %d name \"%s\" flags %u\n", int(result), appearance.name, unsigned(flags));
        } else {
            // Games are looked for on 127.0.0.1 only: the runner is a test program.
            set_enumeration_broadcast_address(INADDR_LOOPBACK);
            char game_name[32] = "Runner's Game", password[32] = "";
            bool joined = allocate_network_structures_for_game_session(kTCPIPProtocol)
                && create_or_join_game(kTCPIPProtocol, get_vesk_networking_globals()->game, "Runner", game_name,
                    password, nullptr, 0);
            printf("create_join joined %d\n", int(joined));
        }
        set_keyboard_queue_task_state(false);
        fflush(stdout);
        quit_quietly(0);
    }
    // "parameters MAPSET" runs the network game parameters dialog over a game stored with that mapset.
    if (strcmp(argv[1], "parameters") == 0) {
        run_game_parameters_dialog(argc > 2 ? argv[2] : "");
        quit_quietly(0);
    }
    const bool controls = argc > 3 && strcmp(argv[3], "controls") == 0;
    const bool lobby = argc > 3 && strcmp(argv[3], "lobby") == 0;
    const bool choosers = argc > 3 && strcmp(argv[3], "choosers") == 0;
    dialog_data *dialog = new_dialog(definition,
        controls       ? report_controls
            : lobby    ? report_lobby
            : choosers ? report_choosers
                       : nullptr,
        nullptr, NONE, 0);
    if (!dialog) {
        printf("no dialog\n");
        quit_quietly(2);
    }
    if (controls) prepare_controls(dialog);
    if (lobby) fill_runner_lobby(dialog);
    if (choosers) fill_runner_choosers(dialog);
    printf("dialog open\n");
    fflush(stdout);
    run_limit limit = {machine_tick_count() + uint32_t(seconds) * 1000, false};
    int16_t hit = custom_modal_dialog(dialog, &limit, end_at_the_time_limit);
    if (controls) print_values(dialog);
    if (lobby) report_runner_lobby_end(dialog);
    if (choosers) report_runner_choosers_end(dialog);
    dispose_dialog(dialog);
    set_keyboard_queue_task_state(false);
    if (limit.expired) {
        printf("timed out\n");
        fflush(stdout);
        quit_quietly(3);
    }
    printf("item hit: %d\n", int(hit));
    fflush(stdout);
    quit_quietly(0);
}
