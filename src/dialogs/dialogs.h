// dialogs.h: the dialog framework.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void close_all_dialogs();

} // namespace vesk
