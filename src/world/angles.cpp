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

// Both arc functions walk their table from a first guess until they cross the value; ties go to the entry reached
// last. The sine rises with the index and the cosine falls, so `falling` is the step toward smaller entries: -1 for
// the sine, +1 for the cosine. The tables end at exactly plus and minus one, so in-range values cross within their
// range; should a step ever leave it (tables not built), the search reports it and stops there.
struct arc_search {
    const int16_t *table;
    int32_t falling;
    int32_t lowest, highest;                  // the index range of the answer
    const char *below_lowest, *above_highest; // the checks that report a step out of it
};

static int32_t search_trig_table(const arc_search *search, int32_t value, int32_t result)
{
    int32_t direction = 0; // the last step: 0 for none yet, else falling or -falling
    int32_t previous = 0;
    for (;;) {
        // Negative angles read from the end of the table.
        int32_t delta = search->table[result & (NUMBER_OF_SIGNIFICANT_ANGLES - 1)] - value;
        if (delta == 0) return result * ANGLE_ONE;

        int32_t step = delta > 0 ? search->falling : -search->falling;
        if (direction == -step) {
            // Crossed: the entry just left is nearer only when strictly so.
            bool previous_nearer = delta > 0 ? -previous < delta : -delta > previous;
            return (previous_nearer ? result + step : result) * ANGLE_ONE;
        }
        if (direction == step) {
            result += step;
            if (result < search->lowest || result > search->highest) {
                assertion_failed(_assertion_plain, __FILE__, __LINE__,
                    result < search->lowest ? search->below_lowest : search->above_highest, nullptr);
                return result * ANGLE_ONE;
            }
        } else {
            direction = step;
        }
        previous = delta;
    }
}

static inline bool value_outside_unit_range(int32_t value)
{
    return uint32_t(value) + TRIG_MAGNITUDE > uint32_t(2 * TRIG_MAGNITUDE);
}

int32_t arcsine(int32_t value)
{
    static const arc_search search = {sine_table, -1, -NUMBER_OF_SIGNIFICANT_ANGLES / 4,
        NUMBER_OF_SIGNIFICANT_ANGLES / 4, "result>=-NUMBER_OF_SIGNIFICANT_ANGLES/4",
        "result<=NUMBER_OF_SIGNIFICANT_ANGLES/4"};
    if (value_outside_unit_range(value)) return 0;
    return search_trig_table(&search, value, value >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS));
}

int32_t arccosine(int32_t value)
{
    static const arc_search search = {cosine_table, 1, 0, NUMBER_OF_SIGNIFICANT_ANGLES / 2, "result>=0",
        "result<=NUMBER_OF_SIGNIFICANT_ANGLES/2"};
    if (value_outside_unit_range(value)) return 0;
    return search_trig_table(&search, value, (TRIG_MAGNITUDE - value) >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS));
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
