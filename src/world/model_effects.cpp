// model_effects.cpp: model effects.

#include "world/model_effects.h"

namespace vesk {

void initialize_model_effects()
{
}

} // namespace vesk
