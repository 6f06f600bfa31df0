// network_dialogs_fixture.h: the protocol and create-or-join dialogs over their written layouts, texts and art, the
// network module layer started, and a modal step that plays a script of steps, each one answering the dialog's next
// return with the item it hits.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/network_dialogs_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "net/create_join_dialog.h"
#include "net/lan_enumeration.h"
#include "net/net_module_manager.h"
#include "net/network_preferences.h"
#include "shell/game_states.h"
#include "support/generic_controls_fixture.h"

namespace vesk::test {

using dialog_step = std::function<int16_t(dialog_data *)>;

// The steps left to play; an exhausted script answers with the given item, so that a run always ends.
struct dialog_script {
    std::vector<dialog_step> steps;
    int16_t when_done = 2;
    int32_t played = 0;

    int16_t next(dialog_data *dialog)
    {
        if (size_t(played) >= steps.size()) return when_done;
        return steps[size_t(played++)](dialog);
    }
};

inline dialog_script &the_dialog_script()
{
    static dialog_script script;
    return script;
}

inline int16_t scripted_dialog_step(dialog_data *dialog)
{
    return the_dialog_script().next(dialog);
}

inline std::string button_name(dialog_data *dialog, int16_t item)
{
    char name[MAXIMUM_BUTTON_NAME_LENGTH + 1] = "";
    get_button_control_name(dialog, item, name, int(sizeof(name)));
    return name;
}

// The last_host field as the networking record stored it in its tag.
inline std::string stored_last_host()
{
    int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(NETWORKING_PREFERENCES_NAME));
    if (tag_index == NONE) return "(none)";
    std::vector<char> bytes(sizeof(networking_preferences));
    if (tag_file_get_header_data_size(tag_index) != int32_t(bytes.size())) return "(size)";
    if (!tag_file_read(tag_index, 0, int32_t(bytes.size()), bytes.data())) return "(unread)";
    const char *field = bytes.data() + offsetof(networking_preferences, last_host);
    return std::string(field, strnlen(field, MAXIMUM_HOST_ADDRESS_LENGTH + 1));
}

// The create-or-join dialog's steps that join by the address typed.
inline std::vector<dialog_step> join_by_address(const std::string &address)
{
    return {
        [](dialog_data *dialog) {
            set_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX, true);
            return int16_t(iJOIN_BY_ADDRESS_TCP_CHECKBOX);
        },
        [address](dialog_data *dialog) {
            set_bitmap_dialog_edit_item_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, address.c_str());
            return int16_t(iJOIN_BY_ADDRESS_TCP_EDIT_TEXT);
        },
        [](dialog_data *) { return int16_t(iCREATE_JOIN_GAME_TCP_BUTTON); },
    };
}

inline std::string edit_text(dialog_data *dialog, int16_t item)
{
    char text[300] = "";
    get_bitmap_dialog_edit_item_text(dialog, item, text, int16_t(sizeof(text)));
    return text;
}

class network_dialogs_fixture : public generic_controls_fixture {
protected:
    void start_network_dialogs()
    {
        std::vector<content_tag> tags = network_dialog_tags();
        for (content_tag &t : networking_string_lists()) tags.push_back(std::move(t));
        for (content_tag &t : choose_plugins_dialog_tags()) tags.push_back(std::move(t));
        start(_32bit_encoding, 32, false, tags, true);
        saved_main_flags = main_globals.flags;
        the_dialog_script() = {};
        // The dialogs' enumeration asks on 127.0.0.1, never on the machine's own network.
        saved_broadcast = get_enumeration_broadcast_address();
        set_enumeration_broadcast_address(INADDR_LOOPBACK);
        ASSERT_TRUE(InitUber());
    }
    void stop_network_dialogs()
    {
        EndUber();
        set_enumeration_broadcast_address(saved_broadcast);
        main_globals.flags = saved_main_flags;
        the_dialog_script() = {};
        stop();
    }

    word saved_main_flags = 0;
    uint32_t saved_broadcast = 0;
};

} // namespace vesk::test
