// metaserver_dialogs.h: the lobby's small modal dialogs: the yes-or-no query.
#pragma once

#include "foundation/upcalls.h"

namespace vesk {

// True when the player answers Yes; false on No or when the dialog cannot be made.
bool metaserver_query_dialog(const char *text, short called_from);

} // namespace vesk
