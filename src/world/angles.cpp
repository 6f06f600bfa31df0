// angles.cpp: angle differences and the inverse trigonometric functions, by search of the integer tables.

#include "world/angles.h"

#include "foundation/errors.h"
#include "world/world.h"

namespace vesk {

int32_t angular_difference(int32_t angle1, int32_t angle2)
{
    int32_t difference = sub32(angle1, angle2) & (FULL_CIRCLE - 1);
    return difference > HALF_CIRCLE - 1 ? FULL_CIRCLE - difference : difference;
}

int32_t signed_angular_difference(int32_t angle1, int32_t angle2)
{
    int32_t difference = sub32(angle2, angle1);
    if (difference >= HALF_CIRCLE) difference -= FULL_CIRCLE;
    if (difference <= -HALF_CIRCLE) difference += FULL_CIRCLE;
    return difference;
}

enum search_direction { _search_none, _search_up, _search_down };

// Both arc searches start near the answer and walk the table until they cross the value; ties go to the entry
// reached last. The tables end at exactly plus and minus one, so in-range values always cross within a quarter;
// should a step ever leave the quarter (tables not built), the search reports it and stops there.

static inline bool value_outside_unit_range(int32_t value)
{
    return uint32_t(value) + TRIG_MAGNITUDE > uint32_t(2 * TRIG_MAGNITUDE);
}

int32_t arcsine(int32_t value)
{
    if (value_outside_unit_range(value)) return 0;

    int32_t result = value >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS);
    search_direction direction = _search_none;
    int32_t previous = 0;
    for (;;) {
        // Negative angles read from the end of the table.
        int32_t delta = sine_table[result & (NUMBER_OF_SIGNIFICANT_ANGLES - 1)] - value;
        if (delta == 0) return result * ANGLE_ONE;
        if (delta > 0) {
            if (direction == _search_up) return (-previous < delta ? result - 1 : result) * ANGLE_ONE;
            if (direction == _search_down) {
                result -= 1;
                vesk_assert(result>=-NUMBER_OF_SIGNIFICANT_ANGLES/4);
                if (result < -NUMBER_OF_SIGNIFICANT_ANGLES / 4) return result * ANGLE_ONE;
            } else {
                direction = _search_down;
            }
        } else {
            if (direction == _search_down) return (-delta > previous ? result + 1 : result) * ANGLE_ONE;
            if (direction == _search_up) {
                result += 1;
                vesk_assert(result<=NUMBER_OF_SIGNIFICANT_ANGLES/4);
                if (result > NUMBER_OF_SIGNIFICANT_ANGLES / 4) return result * ANGLE_ONE;
            } else {
                direction = _search_up;
            }
        }
        previous = delta;
    }
}

// The cosine falls from one at index 0 to minus one at index 512, so the steps run the other way.
int32_t arccosine(int32_t value)
{
    if (value_outside_unit_range(value)) return 0;

    int32_t result = (TRIG_MAGNITUDE - value) >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS);
    search_direction direction = _search_none;
    int32_t previous = 0;
    for (;;) {
        int32_t delta = cosine_table[result & (NUMBER_OF_SIGNIFICANT_ANGLES - 1)] - value;
        if (delta == 0) return result * ANGLE_ONE;
        if (delta > 0) {
            if (direction == _search_down) return (-previous < delta ? result + 1 : result) * ANGLE_ONE;
            if (direction == _search_up) {
                result += 1;
                vesk_assert(result<=NUMBER_OF_SIGNIFICANT_ANGLES/2);
                if (result > NUMBER_OF_SIGNIFICANT_ANGLES / 2) return result * ANGLE_ONE;
            } else {
                direction = _search_up;
            }
        } else {
            if (direction == _search_up) return (-delta > previous ? result - 1 : result) * ANGLE_ONE;
            if (direction == _search_down) {
                result -= 1;
                vesk_assert(result>=0);
                if (result < 0) return result * ANGLE_ONE;
            } else {
                direction = _search_down;
            }
        }
        previous = delta;
    }
}

int32_t arctangent(int32_t x, int32_t y)
{
    if (x == 0) return y < 0 ? THREE_QUARTER_CIRCLE : QUARTER_CIRCLE;

    // y × 16384 wraps for |y| of 131072 or more, as it does on every machine.
    int32_t tangent = div32(mul32(y, TRIG_MAGNITUDE), x);
    if (tangent == 0) return x < 0 ? HALF_CIRCLE : 0;

    int32_t base;
    if (y > 0) {
        base = tangent > 0 ? 0 : NUMBER_OF_SIGNIFICANT_ANGLES / 4;
    } else {
        base = tangent > 0 ? NUMBER_OF_SIGNIFICANT_ANGLES / 2 : 3 * NUMBER_OF_SIGNIFICANT_ANGLES / 4;
    }
    const int32_t *quarter = &tangent_table[base];

    // The first k in 1..255 whose tangent is at least the value, or 256 when none is.
    int32_t low = 1, high = NUMBER_OF_SIGNIFICANT_ANGLES / 4;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (quarter[middle] >= tangent) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    int32_t k = low;
    if (k < NUMBER_OF_SIGNIFICANT_ANGLES / 4 && sub32(quarter[k], tangent) > sub32(tangent, quarter[k - 1])) k -= 1;

    return ((base + k) * ANGLE_ONE) & (FULL_CIRCLE - 1);
}

} // namespace vesk
