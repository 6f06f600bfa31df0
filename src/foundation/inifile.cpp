// inifile.cpp: the configuration file.

#include "foundation/inifile.h"

namespace vesk {

void inifile_load()
{
}

} // namespace vesk
