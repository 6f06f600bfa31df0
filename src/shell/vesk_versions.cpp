// vesk_versions.cpp: the gameplay versions.

#include "shell/vesk_versions.h"

namespace vesk {

int32_t current_gameplay_version = CURRENT_GAMEPLAY_VERSION;

} // namespace vesk
