// render_rasterize.cpp: drawing a sorted frame: the software procedure tables by pixel format, the text rectangles,
// the post-rasterisation effects and the rasteriser's life per map.

#include "render/render_rasterize.h"

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "render/hardware_rasterizers.h"
#include "render/render_sort.h"
#include "shell/screen.h"

namespace vesk {

// ---- the software procedures

// Least version: the model, object triangle and rectangle rasterisers are not built yet; their surfaces draw as
// nothing, which leaves the frame as the builders before them drew it.
void rasterize_model_triangle_16bit_555(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_16bit_555(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_16bit_555(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_16bit_555(bitmap_data *, render_filled_rectangle *)
{
}
void rasterize_model_triangle_16bit_565(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_16bit_565(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_16bit_565(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_16bit_565(bitmap_data *, render_filled_rectangle *)
{
}
void rasterize_model_triangle_32bit(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_32bit(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_32bit(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_32bit(bitmap_data *, render_filled_rectangle *)
{
}

// ---- the software terrain rasteriser

// Least version: the terrain rasteriser is not built yet; no terrain triangle is drawn.
void rasterize_mesh_triangle_16bit_555(bitmap_data *, render_triangle *)
{
}
void rasterize_mesh_triangle_16bit_565(bitmap_data *, render_triangle *)
{
}
void rasterize_mesh_triangle_32bit(bitmap_data *, render_triangle *)
{
}

// ---- the frame

const rasterization_procs procs_16bit_555 = {rasterize_model_triangle_16bit_555, rasterize_mesh_triangle_16bit_555,
    rasterize_triangle_16bit_555, rasterize_rectangle_16bit_555, rasterize_filled_rectangle_16bit_555};
const rasterization_procs procs_16bit_565 = {rasterize_model_triangle_16bit_565, rasterize_mesh_triangle_16bit_565,
    rasterize_triangle_16bit_565, rasterize_rectangle_16bit_565, rasterize_filled_rectangle_16bit_565};
const rasterization_procs procs_32bit = {rasterize_model_triangle_32bit, rasterize_mesh_triangle_32bit,
    rasterize_triangle_32bit, rasterize_rectangle_32bit, rasterize_filled_rectangle_32bit};

namespace {

struct rasterize_globals_data {
    post_effect post_effects[MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS];
    int16_t number_of_registered_post_effects;
};

rasterize_globals_data rasterize_globals;

int compare_post_effects(const void *effect1, const void *effect2)
{
    return static_cast<const post_effect *>(effect2)->priority - static_cast<const post_effect *>(effect1)->priority;
}

struct software_pass {
    uint16_t required;
    uint16_t prohibited;
};
// Media first, reflections over them, then the rest; a surface both media and reflection is drawn in both.
constexpr software_pass software_passes[] = {
    {_surface_media_flag, _surface_discarded_flag},
    {_surface_reflection_flag, _surface_discarded_flag},
    {0, _surface_discarded_flag | _surface_media_flag | _surface_reflection_flag},
};

} // namespace

const rasterization_procs *get_rasterization_procs(int16_t encoding)
{
    if (encoding == _16bit_565_encoding) return &procs_16bit_565;
    if (encoding == _32bit_encoding) return &procs_32bit;
    return &procs_16bit_555;
}

void rasterize_scene_software(view_data *view, render_surface_list *surfaces)
{
    rasterize_surfaces_software(view, surfaces, get_rasterization_procs(active_screen.encoding));
}

void rasterize_surfaces_software(view_data *view, render_surface_list *surfaces, const rasterization_procs *procs)
{
    bitmap_data *screen = view->screen;
    for (const software_pass &pass : software_passes) {
        for (render_surface *surface = surfaces->last_surface; surface; surface = surface->previous_surface) {
            if ((surface->flags & pass.required) != pass.required || (surface->flags & pass.prohibited)) continue;
            switch (surface->subtype) {
            case _surface_subtype_mesh_triangle:
                procs->rasterize_mesh_triangle(screen, reinterpret_cast<render_triangle *>(surface));
                break;
            case _surface_subtype_model_triangle:
                procs->rasterize_model_triangle(screen, reinterpret_cast<render_model_triangle *>(surface));
                break;
            case _surface_subtype_object_triangle:
                procs->rasterize_triangle(screen, reinterpret_cast<render_triangle *>(surface));
                break;
            case _surface_subtype_object_rectangle:
                procs->rasterize_rectangle(screen, reinterpret_cast<render_rectangle *>(surface));
                break;
            case _surface_subtype_filled_rectangle:
                procs->rasterize_filled_rectangle(screen, reinterpret_cast<render_filled_rectangle *>(surface));
                break;
            default: // text rectangles are drawn after the scene
                break;
            }
        }
    }
}

void rasterize_text_rectangles(void *context, render_surface **rectangles, uint32_t count)
{
    view_data *view = static_cast<view_data *>(context);
    for (uint32_t i = 0; i < count; ++i) {
        const render_text_rectangle *text = reinterpret_cast<const render_text_rectangle *>(rectangles[i]);
        rectangle2d bounds = {text->y0, text->x0, text->y1, text->x1};
        draw_string(view->screen, nullptr, &bounds, nullptr, text->font_index, text->style, &text->color,
            text->string, text->text_flags, text->header.transparency);
    }
}

void rasterize_scene(view_data *view, render_surface_list *surfaces)
{
    if (view->screen && is_hardware_encoding(view->screen->encoding)) {
        rasterize_scene_hardware(view, surfaces);
    } else if (view->screen) {
        rasterize_scene_software(view, surfaces);
    }
    if (get_surface_category(_surface_category_text_rectangles)->count > 0)
        rasterize_surface_category(view, _surface_category_text_rectangles, -1, false, 0, rasterize_text_rectangles);
    update_fps_only();
    if (view->flags & _render_view_omit_rasterization_effects_flag) return;
    // An effect may register no other, but the count is read afresh after each one all the same.
    for (int16_t i = 0; i < rasterize_globals.number_of_registered_post_effects; ++i)
        rasterize_globals.post_effects[i].function_pointer(view);
}

void register_postrasterization_effect(int32_t priority, postrasterization_effect_proc function)
{
    if (!vassert_true(rasterize_globals.number_of_registered_post_effects < MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS,
            "number_of_registered_post_effects<MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS"))
        return;
    rasterize_globals.post_effects[rasterize_globals.number_of_registered_post_effects++] = {priority, function};
    qsort_private(rasterize_globals.post_effects, size_t(rasterize_globals.number_of_registered_post_effects),
        sizeof(post_effect), compare_post_effects);
}

int16_t get_number_of_registered_post_effects()
{
    return rasterize_globals.number_of_registered_post_effects;
}

const post_effect *get_registered_post_effect(int16_t index)
{
    return index >= 0 && index < rasterize_globals.number_of_registered_post_effects
        ? &rasterize_globals.post_effects[index]
        : nullptr;
}

void reset_postrasterization_effects()
{
    rasterize_globals.number_of_registered_post_effects = 0;
}

void initialize_rasterizer()
{
}

bool initialize_rasterizer_for_new_map()
{
    bool initialized = true;
    if (active_screen.rasterizer_code == _rasterizer_software) {
        clear_backbuffer();
    } else {
        initialized = initialize_hardware_rasterizer_for_new_map();
        if (initialized) {
            get_framebuffer_bit_depth_and_encoding_hardware(&active_screen.bit_depth, &active_screen.encoding);
            clear_backbuffer();
        }
    }
    active_screen.rasterizer_initialized = initialized;
    return initialized;
}

void dispose_rasterizer_from_old_map()
{
    if (active_screen.rasterizer_code != _rasterizer_software) {
        dispose_hardware_rasterizer_from_old_map();
    } else {
        clear_backbuffer();
        display_backbuffer(nullptr);
    }
    active_screen.rasterizer_initialized = false;
}

} // namespace vesk
