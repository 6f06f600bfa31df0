// inifile.h: the configuration file "poweruser.txt" and the settings every subsystem reads from it.
#pragma once

namespace vesk {

void inifile_load();

} // namespace vesk
