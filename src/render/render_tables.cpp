// render_tables.cpp: the tables the software renderer reads its pixels from: transparency, shading rows, tints, blends.

#include "render/render_tables.h"

#include <cstring>

#include "foundation/errors.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

// Channels are kept in 32 signed bits because tinting can push them past the 16-bit range;
// store_pixel brings them back.
struct components {
    int32_t red, green, blue;
};

// The range test relies on the accepted encodings being consecutive enum values. On false the
// table builders return before writing anything.
bool shading_encoding_valid(int16_t encoding)
{
    if (encoding >= _16bit_555_encoding && encoding <= _32bit_encoding) return true;
    vhalt("encoding #%d is invalid", encoding);
    return false;
}

// A negative count becomes 0, so the loops over the colours write nothing.
int32_t color_count_of(const color_table *colors)
{
    int32_t count = colors->color_count;
    return count < 0 ? 0 : count > MAXIMUM_COLORS_PER_TABLE ? MAXIMUM_COLORS_PER_TABLE : count;
}

components components_of(const rgb_color *color)
{
    if (!color) return {0, 0, 0};
    return {color->red, color->green, color->blue};
}

// Without the clamp the narrowing to 16 bits in store_pixel would wrap, and 65536 would turn from
// brightest to black.
int32_t limit(int32_t c)
{
    return c > 65535 ? 65535 : c < 0 ? 0 : c;
}

// Entry j of row level: rows are 256 pixels apart whatever the colour count.
void store_pixel(void *table, int16_t encoding, int32_t level, int32_t j, components c)
{
    bitmap_data destination = {};
    destination.encoding = encoding;
    rgb_color color = {uint16_t(limit(c.red)), uint16_t(limit(c.green)), uint16_t(limit(c.blue)), 0};
    uint32_t pixel = rgb_color_to_pixel(&destination, &color, 0);
    // The index counts pixels, not bytes: level 2, entry 5 is pixel 517, which is byte 1034 in a
    // 16-bit table and byte 2068 in a 32-bit one.
    if (encoding == _32bit_encoding) {
        static_cast<uint32_t *>(table)[level * 256 + j] = pixel;
    } else {
        static_cast<uint16_t *>(table)[level * 256 + j] = uint16_t(pixel);
    }
}

// c toward t by fraction f of 256.
int32_t mix(int32_t c, int32_t t, int32_t f)
{
    // A fraction of 0 keeps c and 256 gives t exactly. With c 40000, t 0 and f 64 the result is
    // 40000 * 192 / 256 = 30000.
    return (c * (256 - f) + t * f) >> 8;
}

int32_t luminance(components c)
{
    // The weights add up to 6/5, so full white gives 78642, more than a channel holds.
    return (2 * c.red + 3 * c.green + c.blue) / 5;
}

// Uses the weights of luminance() as fractions; the two must stay equal for the shader to match
// the table rows.
float shader_luminance(const float t[3])
{
    return 0.4f * t[0] + 0.6f * t[1] + 0.2f * t[2];
}

} // namespace

void build_transparency_table(int16_t transparency_mode, byte *table)
{
    if (transparency_mode != _transparency_normal && transparency_mode != _transparency_overlay) {
        halt();
        return;
    }
    for (int32_t level = 0; level < NUMBER_OF_TRANSPARENCY_LEVELS; ++level) {
        // n is the weight of the source s, and level that of the destination d. Level 0 returns s
        // unchanged; at level 5 with d 31 and s 10 the normal entry is (7 + 155 + 100) / 15 = 17.
        int32_t n = 15 - level;
        for (int32_t d = 0; d < 32; ++d) {
            byte *row = table + level * 1024 + d * 32;
            // The 7 and the 232 round to nearest, being about half of the divisors 15 and 465 = 15
            // * 31. In overlay mode a source of 0 returns d exactly, and at level 0 a source of 31
            // over d 0 gives 31.
            for (int32_t s = 0; s < 32; ++s) {
                // Overlay: bright sources pull toward themselves, dark ones barely change the destination.
                row[s] = transparency_mode == _transparency_normal ? byte((7 + level * d + n * s) / 15)
                                                                   : byte((465 * d + n * s * (s - d) + 232) / 465);
            }
        }
    }
}

void build_colored_shading_table(int16_t encoding, int16_t shading_levels, const color_table *colors, void *table,
    short_fixed dark_color_fraction, const rgb_color *dark_color, fixed transition_point,
    short_fixed light_color_fraction, const rgb_color *light_color)
{
    if (!shading_encoding_valid(encoding) || shading_levels <= 0) return;
    int32_t maximum = shading_levels - 1;
    // With 32 levels and a transition_point of 32768 this gives 31 / 2 = 15 dark levels and leaves
    // 16 light ones. Level 15 is then the plain colour, level 0 has the full dark fraction and
    // level 31 the full light fraction.
    int32_t dark_levels = int16_t((uint32_t(maximum) * uint32_t(transition_point)) >> 16);
    int32_t light_levels = maximum - dark_levels;
    components dark = components_of(dark_color), light = components_of(light_color);
    int32_t count = color_count_of(colors);

    for (int32_t level = 0; level <= maximum; ++level) {
        for (int32_t j = 0; j < count; ++j) {
            components c = components_of(&colors->colors[j]);
            int32_t fraction = 0;
            components toward = dark;
            if (maximum > 0) {
                // With no dark level (map data) level 0 is the plain colour rather than a division by zero.
                if (level <= dark_levels) {
                    // The fraction falls evenly toward the transition: a dark_color_fraction of
                    // 128 over 15 dark levels gives 128 * 10 / 15 = 85 at level 5.
                    if (dark_levels > 0) fraction = dark_color_fraction * (dark_levels - level) / dark_levels;
                } else {
                    // This branch needs a level above dark_levels, so light_levels is at least 1
                    // here. A transition_point of 65536 makes every level dark and never gets
                    // here.
                    fraction = light_color_fraction * (level - dark_levels) / light_levels;
                    toward = light;
                }
            }
            if (fraction) {
                c.red = mix(c.red, toward.red, fraction);
                c.green = mix(c.green, toward.green, fraction);
                c.blue = mix(c.blue, toward.blue, fraction);
            }
            store_pixel(table, encoding, level, j, c);
        }
    }
}

void build_shading_table(int16_t encoding, int16_t shading_levels, const color_table *colors, void *table, int16_t mode,
    short_fixed tint_fraction, const rgb_color *tint_color, short_fixed second_tint_fraction,
    const rgb_color *second_tint_color)
{
    if (!shading_encoding_valid(encoding) || shading_levels <= 0) return;
    int32_t maximum = shading_levels - 1;
    components tint = components_of(tint_color), second_tint = components_of(second_tint_color);
    short_fixed media_fraction = 0;
    rgb_color media_color = {};
    if (mode == _shading_mode_tint_and_blend_with_media)
        get_shading_table_permutation_data(_shading_table_reflection, &media_fraction, &media_color);
    components media = components_of(&media_color);
    int32_t count = color_count_of(colors);

    for (int32_t level = 0; level <= maximum; ++level) {
        for (int32_t j = 0; j < count; ++j) {
            components c = components_of(&colors->colors[j]);
            // A single level keeps the full colours, and the test also avoids dividing by a
            // maximum of 0.
            if (shading_levels != 1) {
                // Half the divisor is added to round to nearest. With 32 levels, 65535 at level 10
                // becomes (655350 + 15) / 31 = 21140, and the last level returns the colour
                // unchanged.
                c.red = (c.red * level + maximum / 2) / maximum;
                c.green = (c.green * level + maximum / 2) / maximum;
                c.blue = (c.blue * level + maximum / 2) / maximum;
            }
            if (tint_fraction) {
                int32_t f = tint_fraction;
                // h is the tint fraction scaled by the pixel's brightness, again in 256ths. A grey
                // of 32768 has luminance 39321, so f 128 gives h 76; a tint channel of 65535 then
                // yields 35839 and one of 0 yields 16384.
                int32_t h = (luminance(c) * f) >> 16;
                switch (mode) {
                // Blending ignores brightness, so even the black row takes on the tint colour,
                // whereas the tint modes leave black as black before any media mix.
                case _shading_mode_blend:
                    c = {mix(c.red, tint.red, f), mix(c.green, tint.green, f), mix(c.blue, tint.blue, f)};
                    break;
                case _shading_mode_tint:
                case _shading_mode_tint_and_blend_with_media:
                    c = {(c.red * (256 - f) + tint.red * h) >> 8, (c.green * (256 - f) + tint.green * h) >> 8,
                        (c.blue * (256 - f) + tint.blue * h) >> 8};
                    if (mode == _shading_mode_tint_and_blend_with_media) {
                        c = {mix(c.red, media.red, media_fraction), mix(c.green, media.green, media_fraction),
                            mix(c.blue, media.blue, media_fraction)};
                    }
                    break;
                default: break;
                }
            }
            // A mode of NONE passes this test, so it skips the first tint but still takes the
            // second. The luminance is measured again, on the colour as the first tint left it.
            if (second_tint_fraction && mode != _shading_mode_untinted) {
                int32_t f = second_tint_fraction;
                int32_t h = (luminance(c) * f) >> 16;
                c = {(c.red * (256 - f) + second_tint.red * h) >> 8, (c.green * (256 - f) + second_tint.green * h) >> 8,
                    (c.blue * (256 - f) + second_tint.blue * h) >> 8};
            }
            store_pixel(table, encoding, level, j, c);
        }
    }
}

// Folds the successive tint steps into one formula that is linear in the colour and its luminance,
// so the shader needs a single pass. Each case below is the expansion of those steps, and a change
// to the tint arithmetic in build_shading_table has to be carried over here.
void build_tinting_shader(byte *record, int16_t mode, short_fixed tint_fraction, const rgb_color *tint_color,
    short_fixed second_tint_fraction, const rgb_color *second_tint_color)
{
    auto unit = [](const rgb_color *color, float t[3]) {
        components c = components_of(color);
        t[0] = float(c.red) / 65536.0f;
        t[1] = float(c.green) / 65536.0f;
        t[2] = float(c.blue) / 65536.0f;
    };
    float a1 = float(tint_fraction) / 256.0f, a2 = float(second_tint_fraction) / 256.0f, a3 = 0;
    float t1[3], t2[3], t3[3] = {};
    unit(tint_color, t1);
    unit(second_tint_color, t2);
    if (mode == _shading_mode_tint_and_blend_with_media) {
        short_fixed media_fraction = 0;
        rgb_color media_color = {};
        get_shading_table_permutation_data(_shading_table_reflection, &media_fraction, &media_color);
        a3 = float(media_fraction) / 256.0f;
        unit(&media_color, t3);
    }

    float k, offset[3], scale[3];
    for (int32_t i = 0; i < 3; ++i) {
        switch (mode) {
        case _shading_mode_tint:
            // The first tint gives (1 - a1) c + a1 L(c) t1. Putting that into the second
            // multiplies c by both remainders and leaves only terms in L(c), hence the zero
            // offset.
            k = (1 - a1) * (1 - a2);
            offset[i] = 0;
            scale[i] = (1 - a2) * a1 * t1[i] + a2 * (1 - a1 + a1 * shader_luminance(t1)) * t2[i];
            break;
        case _shading_mode_blend:
            k = (1 - a1) * (1 - a2);
            // The blended-in t1 does not depend on c, so it goes into the offset, together with
            // the part of the second tint that comes from t1's own luminance.
            offset[i] = (1 - a2) * a1 * t1[i] + a2 * a1 * shader_luminance(t1) * t2[i];
            scale[i] = a2 * (1 - a1) * t2[i];
            break;
        case _shading_mode_tint_and_blend_with_media:
            k = (1 - a1) * (1 - a2) * (1 - a3);
            // The media colour is mixed in after the first tint and before the second, so a3
            // shrinks the earlier terms and t3 adds a constant one.
            offset[i] = (1 - a2) * a3 * t3[i] + a2 * a3 * shader_luminance(t3) * t2[i];
            scale[i] = (1 - a2) * (1 - a3) * a1 * t1[i]
                + a2 * ((1 - a3) * a1 * shader_luminance(t1) + (1 - a1) * (1 - a3)) * t2[i];
            break;
        default:
            k = 1 - a2;
            offset[i] = 0;
            scale[i] = a2 * t2[i];
            break;
        }
    }
    // Values are truncated, so a k of 0.5 is stored as 127. The upper clamp matters because the
    // luminance weights total 1.2, which can take a coefficient above 1.
    auto to_byte = [](float value) {
        int32_t scaled = int32_t(value * 255.0f);
        return byte(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    };
    record[0] = to_byte(k);
    for (int32_t i = 0; i < 3; ++i) {
        record[1 + i] = to_byte(offset[i]);
        record[4 + i] = to_byte(scale[i]);
    }
    record[7] = 0;
}

void build_blend_table(const color_table *colors, byte *table)
{
    int32_t count = color_count_of(colors);
    // Only pairs below the colour count are written; the rest of the table keeps its contents.
    // Each pair of nonzero indices costs a search of the colour table, up to 65025 searches for
    // 256 colours.
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t k = 0; k < count; ++k) {
            byte *entry = table + k * 256 + j;
            // Index 0 is not mixed: paired with it, the other index comes through unchanged, and 0
            // with 0 stays 0.
            if (j == 0) {
                *entry = byte(k);
            } else if (k == 0) {
                *entry = byte(j);
            } else {
                const rgb_color &cj = colors->colors[j], &ck = colors->colors[k];
                // The sums are formed as int, so two channels of 65535 do not wrap before the
                // halving; 65535 and 0 give 32767.
                rgb_color mixed = {uint16_t((cj.red + ck.red) >> 1), uint16_t((cj.green + ck.green) >> 1),
                    uint16_t((cj.blue + ck.blue) >> 1), 0};
                *entry = byte(closest_color_in_color_table(colors, &mixed));
            }
        }
    }
}

} // namespace vesk
