// metaserver_dialogs.h: the lobby's small modal dialogs: the error box, the yes-or-no query, the game password.
#pragma once

#include "foundation/upcalls.h"

namespace vesk {

// A modal message until its one button is hit; between steps the caller kind's network work runs.
void show_metaserver_error_message(const char *text, const char *button_name, short called_from);
// True when the player answers Yes; false on No or when the dialog cannot be made.
bool metaserver_query_dialog(const char *text, short called_from);
// The password of a protected game (at most 31 characters into password, which holds 32); false when cancelled.
bool metaserver_query_for_game_password(char *password);

// Test seams for the least versions: what the query answers, and the password the prompt gives (null: cancelled).
void set_metaserver_query_answer_for_tests(bool yes);
void set_metaserver_game_password_for_tests(const char *password);

} // namespace vesk
