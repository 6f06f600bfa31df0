// hardware_dialogs.cpp: dialogs under a hardware rasteriser: drawn into bitmaps of their own, then composited over
// the scene by the back end of the active rasterizer code.

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_drawing.h"

namespace vesk {

// The bitmap is made in the active screen's encoding, the same property that
// rasterize_dialog_hardware compares with the back buffer's before it copies.
void draw_dialog_hardware(dialog_data *dialog)
{
    draw_dialog_into_internal_bitmap(dialog, get_active_screen_format().encoding);
}

// The full-screen rectangle is ignored; placement comes from the dialog's bounds or from the
// rasterization's origin, depending on the back end.
void rasterize_dialog_hardware(const dialog_rasterization_data *rasterization, const rectangle2d *,
    fixed_fraction transparency)
{
    const bitmap_data *bitmap = rasterization->bitmap;
    // A dialog whose bitmap could not be made has nothing to composite.
    if (!bitmap) return;
    switch (get_active_screen_format().rasterizer_code) {
    case _rasterizer_opengl: {
        rectangle2d bounds;
        get_dialog_bounds(rasterization->dialog, &bounds);
        draw_bitmap_opengl(bitmap, &bounds, transparency);
        break;
    }
    // Drawing nothing here also keeps this code out of the default case, which would ask for a
    // back buffer.
    case _rasterizer_dx11: break;
    default: {
        // The back buffer is borrowed: once obtained it must reach the release below, even when
        // the layouts differ and nothing is copied.
        bitmap_data *backbuffer = get_linear_backbuffer();
        if (!backbuffer) return;
        bool same_layout = VESK_CHECK(_assertion_plain, backbuffer->encoding == bitmap->encoding,
                               "linear_backbuffer->encoding==dialog_rasterization->bitmap->encoding", nullptr)
            && VESK_CHECK(_assertion_plain, backbuffer->pixel_upshift == bitmap->pixel_upshift,
                "linear_backbuffer->pixel_upshift==dialog_rasterization->bitmap->pixel_upshift", nullptr);
        if (same_layout) {
            // Clipped to the buffer: a dialog may reach past the screen's edge.
            copy_bitmap(backbuffer, &rasterization->origin, bitmap, nullptr, nullptr, transparency,
                transparency ? get_transparency_table(0) : nullptr);
        }
        release_linear_backbuffer(backbuffer);
        break;
    }
    }
}

void draw_control_or_status_bar_hardware(const dialog_rasterization_data *rasterization, boolean)
{
    if (get_active_screen_format().rasterizer_code != _rasterizer_opengl) return;
    // A value of 0 means opaque; in the copying path of rasterize_dialog_hardware it also means
    // that no transparency table is looked up.
    fixed_fraction transparency = (game_preferences.flags & _game_pref_use_transparency_flag) ? DIALOG_BAR_TRANSPARENCY
                                                                                              : 0;
    rasterize_dialog_hardware(rasterization, nullptr, transparency);
}

} // namespace vesk
