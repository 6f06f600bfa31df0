// metaserver_dialogs.h: the lobby's small modal dialogs: the yes-or-no query.
#pragma once

namespace vesk {

// What a modal dialog keeps running between its steps.
enum : short {
    _called_from_metaserver,
    _called_from_joined_game,
    _called_from_local_dialog,
};

// True when the player answers Yes; false on No or when the dialog cannot be made.
bool metaserver_query_dialog(const char *text, short called_from);

} // namespace vesk
