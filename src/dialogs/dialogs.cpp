// dialogs.cpp: the dialog framework.

#include "dialogs/dialogs.h"

namespace vesk {

void close_all_dialogs()
{
}

} // namespace vesk
