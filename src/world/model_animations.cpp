// model_animations.cpp: model animations.

#include "world/model_animations.h"

namespace vesk {

void initialize_model_animations()
{
}

} // namespace vesk
