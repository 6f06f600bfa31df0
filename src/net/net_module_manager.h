// net_module_manager.h: the network-module layer and its protocols.
#pragma once

namespace vesk {

using NMBoolean = int;

NMBoolean InitUber();

} // namespace vesk
