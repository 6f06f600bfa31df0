// metaserver_dialogs.cpp: the lobby's small modal dialogs.

#include "metaserver/metaserver_dialogs.h"

#include "foundation/cseries.h"
#include "foundation/errors.h"

namespace vesk {

static bool query_answer_for_tests = false;
static bool game_password_given_for_tests = false;
static char game_password_for_tests[32];

// Least version: the box is not built, so the message goes to the log and the button counts as hit.
void show_metaserver_error_message(const char *text, const char *button_name, short)
{
    log_message(__FILE__, __LINE__, "%s [%s]", text ? text : "", button_name ? button_name : "");
}

// Least version: the query is not built, so it answers what a test set (No otherwise, as when it cannot be made).
bool metaserver_query_dialog(const char *, short)
{
    return query_answer_for_tests;
}

// Least version: the prompt is not built, so it gives what a test set (cancelled otherwise).
bool metaserver_query_for_game_password(char *password)
{
    if (!game_password_given_for_tests || !password) return false;
    strlcpy(password, game_password_for_tests, 32);
    return true;
}

void set_metaserver_query_answer_for_tests(bool yes)
{
    query_answer_for_tests = yes;
}

void set_metaserver_game_password_for_tests(const char *password)
{
    game_password_given_for_tests = password != nullptr;
    strlcpy(game_password_for_tests, password ? password : "", sizeof(game_password_for_tests));
}

} // namespace vesk
