// render_models.h: the models' surfaces: the visible triangles of every model on the mesh.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace vesk {

struct mesh_region;
struct geometry_definition;
struct media_definition;

void build_models_surface_list(view_data *view, mesh_region *region);
void render_model_permutation(view_data *view, mesh_region *region, int16_t model_index, int16_t permutation_index,
    fixed_fraction transparency);
void render_geometry(view_data *view, mesh_region *region, int16_t model_index, geometry_definition *geometry,
    const world_point3d *origin, const world_vector3d *up, const world_vector3d *rotation, const world_vector3d *scale,
    bool reflection, fixed_fraction transparency);

// The media definition the map header names, or null.
const media_definition *map_media_definition();
// One axis of the media surface's wobble at a phase (cell x * 377 + cell y * 211 + tick); 0 without a magnitude.
int32_t media_wobble(int16_t magnitude, int16_t multiplier, int32_t phase);

// Opacities multiply: the reflection of a model at this transparency in media of that reflection transparency.
fixed_fraction reflected_model_transparency(fixed_fraction transparency, fixed_fraction reflection_transparency);

// Set by the OpenGL rasteriser for a map drawn without shaders, whose models cannot be tinted per triangle: one
// transparent triangle then makes the whole model transparent.
extern bool whole_model_transparent_hack_required;

} // namespace vesk
