// monster_status_control.cpp: the unit status item of the in-game status bar: the selected unit's name and type at
// the left, its ammunition, carried item, battles survived and experience as icons with counts at the right.

#include "dialogs/monster_status_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/game_preferences.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Holds what is known about a unit in a record allocated for the dialog item, and paints it as one
// line. The setters store values in that record, and the draw verb reads them. Name and type are
// laid out from the left edge; ammunition, item, battles and experience are then laid out from the
// right edge, with a running x that moves left past what has been drawn. The experience part comes
// last because its form, a row of icons or a number, depends on the space left between the two
// sides.
static constexpr int16_t SPACE_BETWEEN_NAME_AND_TYPE = 10;
static constexpr int16_t AMMUNITION_COUNT_WIDTH = 45;
static constexpr int16_t AMMUNITION_AND_EXPERIENCE_SEPARATION = 10;
static constexpr int16_t ITEM_AND_EXPERIENCE_SEPARATION = 10;
static constexpr int16_t BATTLES_SURVIVED_AND_EXPERIENCE_SEPARATION = 10;
static constexpr int16_t NAME_AND_EXPERIENCE_SEPARATION = 10;
static constexpr int16_t EXPERIENCE_ICON_SEPARATION = 2;
static constexpr int16_t MAXIMUM_SHORT_EXPERIENCE_ICONS = 9;
static constexpr int16_t MAXIMUM_COUNTED_BATTLES = 250;
static constexpr int16_t PLAIN_STYLE = -1;

enum : int16_t { _draw_battles_survived, _draw_experience, _draw_done };

// Null when the new verb could not allocate the record, so callers test the result before using
// it.
static status_control_data *status_record(dialog_data *dialog, int16_t item_id)
{
    return static_cast<status_control_data *>(get_dialog_item_extra_data(dialog, item_id));
}

static void copy_icon(bitmap_data *destination, int16_t collection_index, const bitmap_data *icon, int16_t x, int16_t y)
{
    const byte *table = temporary_shading_table(collection_index, nullptr, true);
    if (!table) return;
    point2d at = {x, y};
    copy_bitmap(destination, &at, icon, nullptr, table, 0, get_transparency_table(0));
}

// A NONE collection or an invalid sequence gives null, which the drawing code takes as no icon and
// passes over.
static const bitmap_data *sequence_icon(int16_t collection_index, int16_t sequence_index, int16_t view, int32_t frame)
{
    if (collection_index == NONE || !verify_sequence_index(collection_index, sequence_index)) return nullptr;
    return get_sequence_bitmap(collection_index, sequence_index, view, frame);
}

// A count left-aligned in the box [left, right) over the item's height.
static void draw_count(bitmap_data *destination, const rectangle2d &bounds, int16_t font, const rgb_color *color,
    int16_t left, int16_t right, const char *text)
{
    rectangle2d box = {bounds.top, left, bounds.bottom, right};
    draw_string(destination, nullptr, &box, nullptr, font, PLAIN_STYLE, color, text, _draw_string_shadow_flag, 0);
}

// The ammunition and the item: a count box, then the icon to its left.
static void draw_counted_icon(bitmap_data *destination, const rectangle2d &bounds, int16_t font,
    const status_control_data *status, int16_t collection_index, int16_t sequence_index, const char *count,
    int16_t separation, int16_t *x)
{
    // x comes in as the right edge still free and goes out as the new one. From x = 400, a count
    // takes 355 to 400, an icon 20 wide is drawn at 335, and a separation of 10 leaves x at 325.
    // Without an icon the separation is not taken either.
    if (count) {
        draw_count(destination, bounds, font, &status->color, int16_t(*x - AMMUNITION_COUNT_WIDTH), *x, count);
        *x = int16_t(*x - AMMUNITION_COUNT_WIDTH);
    }
    if (const bitmap_data *icon = sequence_icon(collection_index, sequence_index, int16_t(NONE), status->random_seed)) {
        *x = int16_t(*x - icon->width);
        copy_icon(destination, collection_index, icon, *x, bounds.top);
        *x = int16_t(*x - separation);
    }
}

void status_ammunition_text(int16_t count, char *text, size_t size)
{
    // Thousands are cut, not rounded: 9999 stays "9999", 10000 becomes "10k" and 32767 becomes
    // "32k".
    if (count > 9999) slprintf(text, size, "%dk", int(count / 1000));
    else slprintf(text, size, "%d", int(count));
}

// The sign of the count chooses the form: -75 gives "75%" and 12 gives "12". Zero returns false
// and leaves text untouched, and draw_status then shows the icon without a count.
bool status_item_text(int16_t count, char *text, size_t size)
{
    if (count == 0) return false;
    if (count < 0) slprintf(text, size, "%d%%", -int(count));
    else status_ammunition_text(count, text, size);
    return true;
}

void status_row_count_text(int16_t count, char *text, size_t size)
{
    // 249 is written out, while 250 and above give "250+".
    if (count < MAXIMUM_COUNTED_BATTLES) slprintf(text, size, "%d", int(count));
    else strlcpy(text, "250+", size);
}

static void draw_status(bitmap_data *destination, const rectangle2d &bounds, const status_control_data *status)
{
    const int16_t font = get_interface_font_index(0);
    if (font == NONE) return;
    const rgb_color *color = &status->color;
    // 1.
    point2d origin = {0, 0};
    // origin is carried from the name to the type, so the type follows the name after a gap of ten
    // pixels. With an empty name the type starts at the left edge.
    if (status->name[0]) {
        draw_string(destination, &origin, &bounds, nullptr, font, _font_style_bold, color, status->name,
            _draw_string_shadow_flag, 0);
        origin.x = int16_t(origin.x + SPACE_BETWEEN_NAME_AND_TYPE);
    }
    if (status->type[0]) {
        draw_string(destination, &origin, &bounds, nullptr, font, _font_style_italic, color, status->type,
            _draw_string_shadow_flag, 0);
    }
    // Measured from the left edge of the bounds, and used below to keep the icon rows off the
    // text. It is 0 when name and type are both empty.
    const int16_t left_text_width = origin.x;
    // 2.
    int16_t x = bounds.right;
    char text[32];
    // 3.
    if (status->ammunition_collection_index != NONE) {
        status_ammunition_text(status->ammunition_count, text, sizeof(text));
        draw_counted_icon(destination, bounds, font, status, status->ammunition_collection_index,
            status->ammunition_sequence_index, text, AMMUNITION_AND_EXPERIENCE_SEPARATION, &x);
    }
    // 4.
    if (status->item_collection_index != NONE) {
        const char *count = status_item_text(status->item_count, text, sizeof(text)) ? text : nullptr;
        draw_counted_icon(destination, bounds, font, status, status->item_collection_index, status->item_sequence_index,
            count, ITEM_AND_EXPERIENCE_SEPARATION, &x);
    }
    // 5.
    const int16_t experience = get_status_bar_exp_collection_index();
    // Leaving here drops both battles and experience; the ammunition and item are already drawn by
    // then.
    if (status->experience_allegiance == NONE || experience == NONE
        || !verify_sequence_index(experience, STATUS_BAR_EXPERIENCE_SEQUENCE)
        || count_sequence_bitmaps(experience, STATUS_BAR_EXPERIENCE_SEQUENCE, _count_sequence_frames) < 1) {
        return;
    }
    // Battles come first and so end up to the right of experience. The two rows use different
    // views: an allegiance of 1 draws battles with view 2 and experience with view 1, and an
    // allegiance of 2 swaps them. The gap after the battles pass is taken even when the battles
    // count is zero.
    for (int16_t pass = _draw_battles_survived; pass < _draw_done; ++pass) {
        const bool battles = pass == _draw_battles_survived;
        const int16_t count = battles ? status->battles_survived : status->experience;
        const int16_t view = battles ? int16_t(3 - status->experience_allegiance) : status->experience_allegiance;
        if (count > 0) {
            // 5.1
            const bitmap_data *first = sequence_icon(experience, STATUS_BAR_EXPERIENCE_SEQUENCE, view,
                status->random_seed);
            int32_t fit = 0;
            if (first) {
                // The number of icons that fit, judged by the width of the first. With x = 300,
                // bounds.left = 0, text 120 wide and an icon 8 wide, (300 - 0 - 120 - 10) / (8 +
                // 2) = 17, cut to 9 unless show_full_vets is set.
                fit = (int32_t(x) - bounds.left - left_text_width - NAME_AND_EXPERIENCE_SEPARATION)
                    / (first->width + EXPERIENCE_ICON_SEPARATION);
                if (!status->show_full_vets && fit > MAXIMUM_SHORT_EXPERIENCE_ICONS) {
                    fit = MAXIMUM_SHORT_EXPERIENCE_ICONS;
                }
            }
            // A count beyond the fit becomes a number instead of a shortened row. That also covers
            // a missing first icon, where fit stays 0, and a left text so wide that fit is
            // negative.
            if (count > fit) {
                // 5.2 One number with a single icon on its left.
                status_row_count_text(count, text, sizeof(text));
                int16_t width = string_width(font, PLAIN_STYLE, text);
                // The box is six pixels wider than the text, which leaves a margin on its right.
                // With x = 300 and text 18 wide it runs from 277 to 301, and x moves to 277.
                draw_count(destination, bounds, font, color, int16_t(x - 5 - width), int16_t(x + 1), text);
                x = int16_t(x - 5 - width);
                if (first) {
                    x = int16_t(x - first->width);
                    copy_icon(destination, experience, first, x, bounds.top);
                    x = int16_t(x - EXPERIENCE_ICON_SEPARATION);
                }
            } else {
                // 5.3
                for (int16_t k = 0; k < count; ++k) {
                    // Successive icons take successive frames from the seed, so a row can mix
                    // pictures yet look the same on a redraw until the seed changes.
                    const bitmap_data *icon = sequence_icon(experience, STATUS_BAR_EXPERIENCE_SEQUENCE, view,
                        int32_t(status->random_seed) + k);
                    if (icon) {
                        x = int16_t(x - icon->width);
                        copy_icon(destination, experience, icon, x, bounds.top);
                        x = int16_t(x - EXPERIENCE_ICON_SEPARATION);
                    }
                    // fit assumed that the icons are as wide as the first, and wider frames can
                    // use up the room sooner. The row then ends early, once x is within nine
                    // pixels of the left text.
                    if (bounds.left + left_text_width + 9 >= x) break;
                }
            }
        }
        // 5.4
        if (battles) x = int16_t(x - BATTLES_SURVIVED_AND_EXPERIENCE_SEPARATION);
    }
}

intptr_t monster_status_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *status = static_cast<status_control_data *>(calloc(1, sizeof(status_control_data)));
        if (!status) return 0;
        // calloc leaves zeros, which would pass the tests against NONE in draw_status. These three
        // are set to NONE so that a new item draws no icons until the setters supply them.
        status->experience_allegiance = NONE;
        status->ammunition_collection_index = NONE;
        status->item_collection_index = NONE;
        status->color = white;
        status->show_full_vets = (game_preferences.flags & _game_pref_show_full_vets_flag) != 0;
        status->collection_index = get_status_bar_collection_index();
        return reinterpret_cast<intptr_t>(status);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb: {
        status_control_data *status = status_record(dialog, item_id);
        const action_data *action = static_cast<param_control_click_verb *>(parameters)->action;
        // Only a double click does anything. It flips between the short and the full icon rows and
        // stores the choice in the preferences, where the new verb reads it for the next item
        // created.
        if (!status || !test_action_flag(action, _double_left_mouse_down_bit)) return 0;
        status->show_full_vets = !status->show_full_vets;
        set_dialog_item_dirty(dialog, item_id);
        if (status->show_full_vets) game_preferences.flags |= _game_pref_show_full_vets_flag;
        else game_preferences.flags &= ~uint32_t(_game_pref_show_full_vets_flag);
        return 0;
    }
    case _control_draw_verb: {
        status_control_data *status = status_record(dialog, item_id);
        if (!status) return 0;
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, item_id, &bounds);
        draw_status(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, bounds, status);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_status_data_color(dialog_data *dialog, int16_t item_id, const rgb_color *color)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status || !color) return;
    status->color = *color;
    set_dialog_item_dirty(dialog, item_id);
}

void set_status_data_name(dialog_data *dialog, int16_t item_id, const char *name)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status) return;
    // A null name clears the field, and a longer one is cut to fit with its terminator kept.
    strlcpy(status->name, name ? name : "", sizeof(status->name));
    set_dialog_item_dirty(dialog, item_id);
}

void set_status_data_type(dialog_data *dialog, int16_t item_id, const char *type)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status) return;
    strlcpy(status->type, type ? type : "", sizeof(status->type));
    set_dialog_item_dirty(dialog, item_id);
}

void set_status_data_experience(dialog_data *dialog, int16_t item_id, int16_t experience, int16_t battles_survived,
    int16_t experience_allegiance)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status) return;
    // A count of zero or less draws nothing for its row, and an allegiance of NONE hides both
    // rows.
    status->experience = experience;
    status->battles_survived = battles_survived;
    status->experience_allegiance = experience_allegiance;
    set_dialog_item_dirty(dialog, item_id);
}

void set_status_data_random_seed(dialog_data *dialog, int16_t item_id, int16_t seed)
{
    // The item is not marked dirty here, so a new seed by itself asks for no redraw and shows the
    // next time the item is drawn.
    if (status_control_data *status = status_record(dialog, item_id)) status->random_seed = seed;
}

void set_status_data_ammunition(dialog_data *dialog, int16_t item_id, int16_t ammunition_count,
    int16_t collection_index, int16_t sequence_index, int16_t shading_table_index)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status) return;
    status->ammunition_count = ammunition_count;
    // A collection of NONE takes the ammunition off the bar, count included, and the item moves
    // right into its place.
    status->ammunition_collection_index = collection_index;
    status->ammunition_sequence_index = sequence_index;
    status->ammunition_shading_table_index = shading_table_index;
    set_dialog_item_dirty(dialog, item_id);
}

void set_status_data_item(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index,
    int16_t shading_table_index, int16_t count)
{
    status_control_data *status = status_record(dialog, item_id);
    if (!status) return;
    status->item_collection_index = collection_index;
    status->item_sequence_index = sequence_index;
    status->item_shading_table_index = shading_table_index;
    // The count also selects how it is shown: negative as a percentage, zero as the icon alone.
    status->item_count = count;
    set_dialog_item_dirty(dialog, item_id);
}

} // namespace vesk
