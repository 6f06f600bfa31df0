// real_world.h: floating-point vectors, matrices, quaternions and changes of basis.
#pragma once

namespace vesk {

void initialize_real_world();

} // namespace vesk
