// linux_utilities.cpp: ticks, memory, the working folder, message boxes and the user's name on Linux.

#include "foundation/linux_utilities.h"

namespace vesk {

char temporary[TEMPORARY_SIZE];

} // namespace vesk
