// render_tables.h: the tables the software renderer reads its pixels from: transparency, shading rows, tints, blends.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

enum : int16_t { _transparency_normal, _transparency_overlay, NUMBER_OF_TRANSPARENCY_MODES };

enum : int16_t {
    _shading_mode_tint,
    _shading_mode_blend,
    _shading_mode_tint_and_blend_with_media,
    _shading_mode_untinted,
    NUMBER_OF_SHADING_TABLE_MODES
};

// k, p, q, r, x, y, z, 0: the shader draws c as k/255 c + (p, q, r)/255 + L(c) (x, y, z)/255.
inline constexpr int32_t TINT_SHADER_DATA_SIZE = 8;
inline constexpr int32_t BLEND_TABLE_SIZE = 256 * 256;

// TRANSPARENCY_TABLE_SIZE bytes; another mode writes nothing.
void build_transparency_table(int16_t transparency_mode, byte *table);

// Rows of 256 pixels (16-bit for the 555 and 565 encodings, 32-bit for the 32-bit one), darkest first; entries at
// and beyond the colour count are left alone. transition_point is a fraction of 65536 of the levels that are dark.
void build_colored_shading_table(int16_t encoding, int16_t shading_levels, const color_table *colors, void *table,
    short_fixed dark_color_fraction, const rgb_color *dark_color, fixed transition_point,
    short_fixed light_color_fraction, const rgb_color *light_color);

// Rows scaled from black to the full colour, then tinted; mode is a shading mode or NONE. Null colours are black.
void build_shading_table(int16_t encoding, int16_t shading_levels, const color_table *colors, void *table, int16_t mode,
    short_fixed tint_fraction, const rgb_color *tint_color, short_fixed second_tint_fraction,
    const rgb_color *second_tint_color);

// The tint of one row of build_shading_table as the OpenGL tinting shader applies it.
void build_tinting_shader(byte *record, int16_t mode, short_fixed tint_fraction, const rgb_color *tint_color,
    short_fixed second_tint_fraction, const rgb_color *second_tint_color);

// BLEND_TABLE_SIZE bytes: entry k * 256 + j is the index nearest the even mix of colours j and k.
void build_blend_table(const color_table *colors, byte *table);

} // namespace vesk
