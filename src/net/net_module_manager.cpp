// net_module_manager.cpp: the network-module layer.

#include "net/net_module_manager.h"

namespace vesk {

NMBoolean InitUber()
{
    return true;
}

} // namespace vesk
