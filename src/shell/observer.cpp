// observer.cpp: the camera.

#include "shell/observer.h"

namespace vesk {

void initialize_observer()
{
}

} // namespace vesk
