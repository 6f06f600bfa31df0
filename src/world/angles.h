// angles.h: 16-bit angles, their differences, and the arc functions that search the trigonometric tables.
#pragma once

#include <cstdint>

namespace vesk {

using angle = uint16_t;

inline constexpr int32_t ANGULAR_BITS = 16;
inline constexpr int32_t NUMBER_OF_ANGLES = 65536;
inline constexpr int32_t FULL_CIRCLE = 65536;
inline constexpr int32_t HALF_CIRCLE = 32768;
inline constexpr int32_t QUARTER_CIRCLE = 16384;
inline constexpr int32_t THREE_QUARTER_CIRCLE = 49152;
inline constexpr int32_t EIGHTH_CIRCLE = 8192;
inline constexpr int32_t SIXTEENTH_CIRCLE = 4096;

inline constexpr int32_t SIGNIFICANT_ANGULAR_BITS = 10;
inline constexpr int32_t NUMBER_OF_SIGNIFICANT_ANGLES = 1024;
inline constexpr int32_t ANGLE_ONE = 64; // one table step in angle units
inline constexpr int32_t TRIG_BITS = 14;
inline constexpr int32_t TRIG_SHIFT = 14;
inline constexpr int32_t TRIG_MAGNITUDE = 16384;

// The table entry nearest an angle, halves upward; 65504..65535 come back round to entry 0.
constexpr int32_t trig_table_index(int32_t theta)
{
    return ((theta + ANGLE_ONE / 2) & (NUMBER_OF_ANGLES - 1)) >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS);
}

// 0..32768, the unsigned gap between two angles.
int32_t angular_difference(int32_t angle1, int32_t angle2);
// -32767..32768, the turn from angle1 to angle2; half a circle is +32768 from either side.
int32_t signed_angular_difference(int32_t angle1, int32_t angle2);

// Values carry 14 fraction bits; outside -16384..16384 both answer 0.
int32_t arcsine(int32_t value);           // -16384..16384, negative angles stay negative
int32_t arccosine(int32_t value);         // 0..32768
int32_t arctangent(int32_t x, int32_t y); // 0..65535

} // namespace vesk
