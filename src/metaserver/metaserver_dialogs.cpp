// metaserver_dialogs.cpp: the lobby's small modal dialogs. Dialogs cannot be made yet, so every query is refused.

#include "metaserver/metaserver_dialogs.h"

namespace vesk {

// Least version: false, as when the dialog cannot be made: no dialog can be opened yet.
bool metaserver_query_dialog(const char *, short)
{
    return false;
}

} // namespace vesk
