// math_action_proc.cpp: "math": combines two operands, constants or other actions' fields, with one operator and
// writes the result into its own parameters and optionally into a field of another action.
//
// Values are 32.32 fixed point in 64 bits. Everything is simulation: wrapping integer arithmetic, arithmetic shifts
// and truncating divisions only; the long double of the debug lines is printed and never read back.

#include <cstdint>
#include <cstring>

#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

using long_fixed = int64_t;
// Fraction bits of the working format: 1.0 is 2 to the 32nd, and the whole part is the signed
// upper half.
constexpr int32_t LONG_FIXED_FRACTIONAL_BITS = 32;
// Fraction bits of a fixed parameter as stored in 32 bits; the difference from the working format,
// 16, is the shift in both directions.
constexpr int32_t FIXED_FRACTIONAL_BITS = 16;
// Also what every true comparison and logical result is written as.
constexpr long_fixed LONG_FIXED_ONE = long_fixed(1) << LONG_FIXED_FRACTIONAL_BITS;

// The left operand's sources come first, a constant integer, a constant fixed, then an action with
// a field name, followed by two flags that alter the value read. The right operand's tags mirror
// them.
constexpr field_tag _math_left_integer = make_tag("lint");
constexpr field_tag _math_left_fixed = make_tag("lfix");
constexpr field_tag _math_left_action_identifier = make_tag("lact");
constexpr field_tag _math_left_field_name = make_tag("lfld");
constexpr field_tag _math_left_negative = make_tag("lneg");
constexpr field_tag _math_left_not = make_tag("lnot");
constexpr field_tag _math_right_integer = make_tag("rint");
constexpr field_tag _math_right_fixed = make_tag("rfix");
constexpr field_tag _math_right_action_identifier = make_tag("ract");
constexpr field_tag _math_right_field_name = make_tag("rfld");
constexpr field_tag _math_right_negative = make_tag("rneg");
constexpr field_tag _math_right_not = make_tag("rnot");
// Operators are flags: only the presence of the parameter selects one, its elements are not looked
// at.
constexpr field_tag _math_operator_add = make_tag("+___");
constexpr field_tag _math_operator_subtract = make_tag("-___");
constexpr field_tag _math_operator_multiply = make_tag("*___");
constexpr field_tag _math_operator_divide = make_tag("div_");
constexpr field_tag _math_operator_remainder = make_tag("%___");
constexpr field_tag _math_operator_less = make_tag("<___");
constexpr field_tag _math_operator_less_or_equal = make_tag("<=__");
constexpr field_tag _math_operator_greater = make_tag(">___");
constexpr field_tag _math_operator_greater_or_equal = make_tag(">=__");
constexpr field_tag _math_operator_equal = make_tag("==__");
constexpr field_tag _math_operator_not_equal = make_tag("!=__");
constexpr field_tag _math_operator_boolean_and = make_tag("and_");
constexpr field_tag _math_operator_boolean_or = make_tag("or__");
constexpr field_tag _math_operator_boolean_xor = make_tag("xor_");
// These two alter the finished result, after the operator, where the l and r flags alter one
// operand.
constexpr field_tag _math_operator_output_not = make_tag("onot");
constexpr field_tag _math_operator_output_negative = make_tag("oneg");
// The result is written under both of these names on each run that gets as far as writing.
constexpr field_tag _math_results_integer = make_tag("resu");
constexpr field_tag _math_results_fixed = make_tag("refx");
// Both of these must be given, or nothing is written outside this action.
constexpr field_tag _math_operator_destination_action = make_tag("dact");
constexpr field_tag _math_operator_destination_field_name = make_tag("dfld");
// Consulted only when the destination has no parameter of that name yet; otherwise the type
// already there decides.
constexpr field_tag _math_result_fixed_value = make_tag("fixd");

// One side's parameter names, so that get_operand serves left and right with the same code.
struct operand_names {
    field_tag integer, fixed_value, action, field_name, negative, logical_not;
};
// Filled by position, so the order here must follow the struct's fields; swapping two tags would
// still compile.
constexpr operand_names left_names = {_math_left_integer, _math_left_fixed, _math_left_action_identifier,
    _math_left_field_name, _math_left_negative, _math_left_not};
constexpr operand_names right_names = {_math_right_integer, _math_right_fixed, _math_right_action_identifier,
    _math_right_field_name, _math_right_negative, _math_right_not};

// Sign-extends first and shifts as unsigned, so a negative value keeps its sign and the shift is
// well defined: -1 becomes 0xFFFFFFFF00000000, which is -1.0.
long_fixed from_integer(int32_t value)
{
    return long_fixed(uint64_t(int64_t(value)) << LONG_FIXED_FRACTIONAL_BITS);
}

// Lines up the 16 fraction bits with the 32 of the working format: 1.5 is stored as 0x18000 and
// becomes 0x180000000.
long_fixed from_fixed(fixed value)
{
    return long_fixed(uint64_t(int64_t(value)) << (LONG_FIXED_FRACTIONAL_BITS - FIXED_FRACTIONAL_BITS));
}

// Adds as unsigned because signed overflow is undefined in C++; a sum past the range wraps the
// same way everywhere.
long_fixed wrapping_add(long_fixed a, long_fixed b)
{
    return long_fixed(uint64_t(a) + uint64_t(b));
}

// Subtracting from an unsigned zero keeps the least value defined: its negation is itself.
long_fixed wrapping_negate(long_fixed a)
{
    return long_fixed(0 - uint64_t(a));
}

// Truth is 1.0 and not the raw bit 1, so a comparison's outcome can be fed to another math action
// as an ordinary number.
long_fixed truth(bool value)
{
    return value ? LONG_FIXED_ONE : 0;
}

// Only for the debug lines.
long double printed(long_fixed value)
{
    return static_cast<long double>(value) / static_cast<long double>(LONG_FIXED_ONE);
}

// The value of an own non-empty parameter of this name and type, links followed: an integer or a fixed one.
bool read_value(int16_t action_index, field_tag field_name, int16_t type, long_fixed *value)
{
    // Both types arrive as a raw 32-bit element; the type asked for decides how it is scaled.
    int32_t element = 0;
    // On failure the caller's value is left as it was, which get_operand relies on for its default
    // of 0.
    if (!get_indexed_long_integer_parameter(action_index, field_name, type, &element, 0)) return false;
    *value = type == _parameter_fixed ? from_fixed(element) : from_integer(element);
    return true;
}

// A field of another action: read as fixed when its first own parameter of that name is fixed, else as an
// integer; when that read finds nothing, element 0 of each of its non-empty integer and fixed parameters of the
// name summed.
long_fixed field_value(int16_t source, field_tag field_name)
{
    map_action_parameter first;
    // Empty arrays are included here, so even an empty fixed parameter standing first makes the
    // read below ask for a fixed value.
    bool fixed_first = get_map_action_parameter(&first, source, _dont_resolve_links_flag | _return_empty_arrays_flag,
                           field_name, NONE)
        && first.type == _parameter_fixed;
    long_fixed value = 0;
    // Only one type is tried. If the first parameter is of some third type and the field holds
    // only fixed values, the integer read fails and the sum below picks them up.
    if (read_value(source, field_name, fixed_first ? _parameter_fixed : _parameter_integer, &value)) return value;

    find_map_action_parameter_state state;
    // Neither flag of the lookup above is passed, so this walk follows links and skips empty
    // parameters.
    new_find_map_action_parameter_state(&state, source, 0, field_name, NONE);
    map_action_parameter parameter;
    long_fixed sum = 0;
    while (find_next_map_action_parameter(&state, &parameter)) {
        // Must come before the copy of four bytes: elements of other types can be narrower, as
        // action identifiers are with two.
        if (parameter.type != _parameter_integer && parameter.type != _parameter_fixed) continue;
        int32_t element = 0;
        const void *elements = extract_parameter_array_address(&parameter);
        if (!elements) continue;
        memcpy(&element, elements, sizeof(element));
        sum = wrapping_add(sum, parameter.type == _parameter_fixed ? from_fixed(element) : from_integer(element));
    }
    return sum;
}

// Takes the first source that yields a value: own integer, own fixed, then the field of another
// action. With none of them, or with an identifier that matches no action, the operand is 0, and
// the flags below still apply to it.
long_fixed get_operand(int16_t action_index, const operand_names &names)
{
    long_fixed value = 0;
    if (!read_value(action_index, names.integer, _parameter_integer, &value)
        && !read_value(action_index, names.fixed_value, _parameter_fixed, &value)) {
        int16_t identifier = NONE;
        int32_t field_name = NONE;
        // The identifier and the field name are each checked for NONE, since a parameter can be
        // present and still name nothing.
        if (get_indexed_short_integer_parameter(action_index, names.action, _parameter_action_identifier, &identifier,
                0)
            && identifier != NONE
            && get_indexed_long_integer_parameter(action_index, names.field_name, _parameter_field_name, &field_name, 0)
            && field_name != NONE) {
            int16_t source = action_identifier_to_action_index(identifier);
            if (source != NONE) value = field_value(source, field_tag(field_name));
        }
    }
    // Logical not runs before the sign change, so with both flags an operand of 0 becomes 1.0 and
    // then -1.0, while 5 becomes 0 and stays 0. Swapping the two lines would turn the first case
    // into 1.0.
    if (map_action_has_flag(action_index, names.logical_not)) value = truth(value == 0);
    if (map_action_has_flag(action_index, names.negative)) value = wrapping_negate(value);
    return value;
}

// Each value is also the row of its operator in math_operators, so the two lists must keep the
// same order. The closing count doubles as the mark for no operator found.
enum math_operator {
    _add,
    _subtract,
    _multiply,
    _divide,
    _remainder,
    _less,
    _less_or_equal,
    _greater,
    _greater_or_equal,
    _equal,
    _not_equal,
    _boolean_and,
    _boolean_or,
    _boolean_xor,
    NUMBER_OF_MATH_OPERATORS
};

// In the order they are tested; the first present is used.
constexpr struct {
    field_tag field_name;
    // Null for the remainder, whose case prints its own line because it works on the integer
    // parts.
    const char *line; // left, right, result
} math_operators[NUMBER_OF_MATH_OPERATORS] = {
    {_math_operator_add, "%Lf + %Lf = %Lf"},
    {_math_operator_subtract, "%Lf - %Lf = %Lf"},
    {_math_operator_multiply, "%Lf * %Lf = %Lf"},
    {_math_operator_divide, "%Lf / %Lf = %Lf"},
    {_math_operator_remainder, nullptr},
    {_math_operator_less, "%Lf < %Lf = %Lf"},
    {_math_operator_less_or_equal, "%Lf <= %Lf = %Lf"},
    {_math_operator_greater, "%Lf > %Lf = %Lf"},
    {_math_operator_greater_or_equal, "%Lf >= %Lf = %Lf"},
    {_math_operator_equal, "%Lf == %Lf = %Lf"},
    {_math_operator_not_equal, "%Lf != %Lf = %Lf"},
    {_math_operator_boolean_and, "%Lf && %Lf = %Lf"},
    {_math_operator_boolean_or, "%Lf || %Lf = %Lf"},
    {_math_operator_boolean_xor, "%Lf (xor) %Lf = %Lf"},
};

// The debug lines' formats are fixed strings of this table; the attribute cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void write_operator_line(int16_t action_index, const char *line, long_fixed left, long_fixed right, long_fixed result)
{
    map_action_debug(action_index, line, printed(left), printed(right), printed(result));
}
#pragma GCC diagnostic pop

// Writes one element of the result under that name, as fixed or as an integer.
void write_result(int16_t action_index, field_tag field_name, bool as_fixed, long_fixed result)
{
    // The integer form rounds toward minus infinity; the fixed one keeps bits 16 to 47.
    int32_t element = as_fixed ? int32_t(uint64_t(result) >> (LONG_FIXED_FRACTIONAL_BITS - FIXED_FRACTIONAL_BITS))
                               : int32_t(result >> LONG_FIXED_FRACTIONAL_BITS);
    // For example -1.5 is stored as -2 in integer form and as -98304 in fixed form. The fixed form
    // drops the bits above its 32, so 40000.0 wraps to -25536.0.
    set_unique_map_action_parameter(action_index, field_name, as_fixed ? _parameter_fixed : _parameter_integer, 1,
        &element);
}

// The type of an action's first own parameter of that name, NONE without one.
int16_t own_parameter_type(int16_t action_index, field_tag field_name)
{
    // An empty parameter counts too: it holds no value but still declares the type a result should
    // be written in.
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            field_name, NONE)) {
        return NONE;
    }
    return parameter.type;
}

} // namespace

// Reads both operands before anything is written, so the destination may be the very field an
// operand came from. The outcome then passes through the operator and the two output flags, and
// goes to the own parameters before the destination.
uint32_t math_action_proc(int16_t action_index)
{
    const long_fixed left = get_operand(action_index, left_names);
    const long_fixed right = get_operand(action_index, right_names);

    // Starts at the count, which means none. The loop stops at the first flag present, so an
    // action carrying both the add and the equal flag adds.
    int32_t found = NUMBER_OF_MATH_OPERATORS;
    for (int32_t k = 0; k < NUMBER_OF_MATH_OPERATORS && found == NUMBER_OF_MATH_OPERATORS; ++k) {
        if (map_action_has_flag(action_index, math_operators[k].field_name)) found = k;
    }

    long_fixed result = 0;
    switch (found) {
    case _add: result = wrapping_add(left, right); break;
    case _subtract: result = wrapping_add(left, wrapping_negate(right)); break;
    // The full product has 64 fraction bits and needs 128 bits to hold; shifting by 32 returns it
    // to the working scale. 1.5 times 2 is 3 times 2 to the 64th, shifted to 3.0. The shift rounds
    // toward minus infinity, and the cast keeps the low 64 bits.
    case _multiply: result = long_fixed((__int128(left) * __int128(right)) >> LONG_FIXED_FRACTIONAL_BITS); break;
    case _divide:
        // Leaves before any write, so the results and the destination keep what an earlier run put
        // there, and the action does not report success.
        if (right == 0) {
            map_action_debug(action_index, "%Lf / %Lf = failed (divide by zero)!", printed(left), printed(right));
            return 0;
        }
        // Both operands carry the same scale, so it cancels and the quotient is a whole number
        // that must be shifted back up. Fractions are dropped toward zero: 7 over 2 gives 3.0, and
        // -7 over 2 gives -3.0.
        result = long_fixed(uint64_t(wrapping_quotient(left, right)) << LONG_FIXED_FRACTIONAL_BITS);
        break;
    case _remainder: {
        // The integer parts, in 64 bits, so that the least integer over -1 cannot trap.
        const int64_t left_integer = left >> LONG_FIXED_FRACTIONAL_BITS;
        // The shift rounds down, so 0.5 has the integer part 0 and is refused below, while -0.5
        // has -1 and gives a remainder of 0.
        const int64_t right_integer = right >> LONG_FIXED_FRACTIONAL_BITS;
        if (right_integer == 0) {
            map_action_debug(action_index, "%ld %% %ld = failed (modulo by zero)!", long(left_integer),
                long(right_integer));
            return 0;
        }
        // The remainder takes the sign of the left side: -7 and 3 give -1.0. A left value of -7.5
        // counts as -8 and gives -2.0.
        result = long_fixed(uint64_t(wrapping_remainder(left_integer, right_integer)) << LONG_FIXED_FRACTIONAL_BITS);
        map_action_debug(action_index, "%ld %% %ld = %Lf", long(left_integer), long(right_integer), printed(result));
        break;
    }
    // Operands share one scale, so comparing the raw 64-bit values compares the numbers; equality
    // is exact to the last fraction bit.
    case _less: result = truth(left < right); break;
    case _less_or_equal: result = truth(left <= right); break;
    case _greater: result = truth(left > right); break;
    case _greater_or_equal: result = truth(left >= right); break;
    case _equal: result = truth(left == right); break;
    case _not_equal: result = truth(left != right); break;
    // Any nonzero operand counts as true here, fractions and negative values included.
    case _boolean_and: result = truth(left != 0 && right != 0); break;
    case _boolean_or: result = truth(left != 0 || right != 0); break;
    case _boolean_xor: result = truth((left != 0) != (right != 0)); break;
    default:
        // The right operand plays no part, so an action without an operator can copy, negate or
        // convert a single value.
        result = left;
        map_action_debug(action_index, "%Lf = %Lf (no operand, left-value passed through)", printed(left),
            printed(result));
        break;
    }
    // The range test has to come first: with no operator found the index lies one past the table.
    if (found < NUMBER_OF_MATH_OPERATORS && math_operators[found].line)
        write_operator_line(action_index, math_operators[found].line, left, right, result);

    // The same order as for the operands: with both output flags a result of 0 ends as -1.0. The
    // operator's debug line above shows the value before either change.
    if (map_action_has_flag(action_index, _math_operator_output_not)) {
        long_fixed before = result;
        result = truth(result == 0);
        map_action_debug(action_index, "!%Lf = %Lf", printed(before), printed(result));
    }
    if (map_action_has_flag(action_index, _math_operator_output_negative)) {
        long_fixed before = result;
        result = wrapping_negate(result);
        map_action_debug(action_index, "-%Lf = %Lf", printed(before), printed(result));
    }

    // The type already present wins, so a map can choose the form. By default a result of 2.5 is
    // stored as 163840 under the fixed name and as 2 under the integer name.
    int16_t refx_type = own_parameter_type(action_index, _math_results_fixed);
    write_result(action_index, _math_results_fixed, refx_type == NONE || refx_type == _parameter_fixed, result);
    write_result(action_index, _math_results_integer,
        own_parameter_type(action_index, _math_results_integer) == _parameter_fixed, result);

    int16_t destination_identifier = NONE;
    int32_t destination_field = NONE;
    if (get_indexed_short_integer_parameter(action_index, _math_operator_destination_action,
            _parameter_action_identifier, &destination_identifier, 0)
        && destination_identifier != NONE
        && get_indexed_long_integer_parameter(action_index, _math_operator_destination_field_name,
            _parameter_field_name, &destination_field, 0)
        && destination_field != NONE) {
        int16_t destination = action_identifier_to_action_index(destination_identifier);
        // An identifier without a matching action skips only this write; the own results are
        // already stored.
        if (destination != NONE) {
            int16_t type = own_parameter_type(destination, field_tag(destination_field));
            bool as_fixed = type == NONE ? map_action_has_flag(action_index, _math_result_fixed_value)
                                         : type == _parameter_fixed;
            write_result(destination, field_tag(destination_field), as_fixed, result);
        }
    }
    // Judged on the full value after the output flags, so a comparison works as a condition and
    // 0.25 still succeeds although its integer form is 0.
    return result != 0 ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
}

} // namespace vesk
