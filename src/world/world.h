// world.h: fixed-point world math: world types and scales, trigonometric tables, distances, vectors and matrices.
#pragma once

namespace vesk {

void initialize_world();

} // namespace vesk
