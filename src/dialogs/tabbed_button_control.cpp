// tabbed_button_control.cpp: a row of overlapping tabs, the selected one drawn in front.

#include "dialogs/tabbed_button_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Lays out equally wide tabs from the item's left edge, each overlapping the next, and draws the
// selected one last so that it lies in front. The record's item bounds, bitmap size and overlap
// feed both drawing and click testing, so the two agree. The new verb allocates the record; the
// completion verb then reads the bounds and measures the tab shape. The tab array comes from
// set_number_of_tabs, which has to run before tabs can be named, enabled or selected. The
// accessors reach the record through a lookup that checks the item's tag and the record's cookie.
static tabbed_button_control_data *get_tab_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    auto *extra_data = control && control->tag == DIALOG_TABBED_BUTTON_TAG
        ? static_cast<tabbed_button_control_data *>(control->extra_data)
        : nullptr;
    if (!vesk_assert_true(extra_data)) return nullptr;
    if (!vassert_true(extra_data->cookie == TABBED_BUTTON_CONTROL_COOKIE, "item #%d isn't a tab control", int(item_id)))
        return nullptr;
    return extra_data;
}

// All tabs share the width of the bitmap measured in set_shape; it is 0 until a shape with a
// bitmap has been set.
static int16_t tab_width(const tabbed_button_control_data *data)
{
    return int16_t(data->bitmap_bounds.right - data->bitmap_bounds.left);
}

static rectangle2d tab_rectangle(const tabbed_button_control_data *data, int16_t tab)
{
    const int16_t w = tab_width(data);
    rectangle2d r = {data->original_bounds.top, 0, data->original_bounds.bottom, w};
    // Neighbours start one width less the overlap apart. With width 100, overlap 20 and the item
    // at 10, tab 2 runs from 10 + 2 * 80 = 170 to 270.
    offset_rectangle2d(&r, int16_t(data->original_bounds.left + tab * (w - data->tab_overlap)), 0);
    return r;
}

// Gives the part of a tab that the others leave uncovered, relative to the item's left edge. With
// width 100, overlap 20 and tab 1 selected, tabs 0, 1 and 2 get 0 to 80, 80 to 180 and 180 to 260:
// no gaps and no shared pixels.
void get_visible_tab_span(const tabbed_button_control_data *data, int16_t tab, int16_t *left, int16_t *right)
{
    const int16_t w = tab_width(data);
    int32_t l = int32_t(tab) * (w - data->tab_overlap), r = l + w;
    // Tabs lie on top in order of nearness to the selected one, so a tab before it loses its right
    // edge and a tab after it loses its left. This must match the drawing order in
    // draw_tab_control.
    if (tab < data->selected_tab) r -= data->tab_overlap;
    if (tab > data->selected_tab) l += data->tab_overlap;
    *left = int16_t(l);
    *right = int16_t(r);
}

static void set_shape(dialog_data *dialog, int16_t item_id, tabbed_button_control_data *data, int16_t collection_index,
    int16_t sequence_index)
{
    data->text_bounds = data->original_bounds;
    if (sequence_index == NONE || collection_index == NONE) {
        data->collection_index = data->sequence_index = NONE;
        // Zero states is the mark for "no shape" that stops draw_tab_control.
        data->number_of_states = 0;
    } else {
        data->collection_index = collection_index;
        data->sequence_index = sequence_index;
        // The count is held within 0 to INT16_MAX before it is narrowed to 16 bits.
        data->number_of_states = int16_t(
            std::clamp<int32_t>(count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_views), 0,
                INT16_MAX));
        const int32_t bitmaps = count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_bitmaps);
        // The last bitmap of the sequence sets the size of every tab. Its index is the count less
        // one, hence the test for an empty sequence; without a bitmap the bounds become empty.
        const bitmap_data *last = bitmaps > 0 && verify_sequence_index(collection_index, sequence_index)
            ? get_sequence_bitmap(collection_index, sequence_index, NONE, bitmaps - 1)
            : nullptr;
        data->bitmap_bounds = last ? rectangle2d{0, 0, last->height, last->width} : rectangle2d{};
    }
    set_dialog_item_dirty(dialog, item_id);
}

static intptr_t new_tab_control(const param_control_new_verb *parameters)
{
    auto *data = static_cast<tabbed_button_control_data *>(calloc(1, sizeof(tabbed_button_control_data)));
    if (!data) return 0;
    data->cookie = TABBED_BUTTON_CONTROL_COOKIE;
    // Zero from calloc would read as a real index, so the unused ones are set to NONE.
    data->frame_collection_index = data->frame_sequence_index = NONE;
    data->collection_index = data->sequence_index = data->color_table_index = NONE;
    if (parameters->text) strncpy(data->name, parameters->text, MAXIMUM_TAB_NAME_LENGTH);
    get_dialog_color(&data->color, _dialog_color_button_text);
    return reinterpret_cast<intptr_t>(data);
}

static void complete_tab_control(dialog_data *dialog, int16_t item_id)
{
    auto *data = static_cast<tabbed_button_control_data *>(get_dialog_item_extra_data(dialog, item_id));
    if (!data) return;
    // The bounds must be read before set_shape, which copies them into the text bounds.
    get_dialog_item_bounds(dialog, item_id, &data->original_bounds);
    data->tab_overlap = DEFAULT_TAB_OVERLAP;
    set_shape(dialog, item_id, data, dialog_elements_collection_for_controls(), _dialog_elements_sequence_tab_button);
}

// The spans come from the geometry tab by tab, so a click allocates nothing.
static intptr_t click_tab_control(dialog_data *dialog, int16_t item_id, void *parameters)
{
    // The general handler decides whether the click counts, and its answer is returned unchanged;
    // choosing a tab is a side effect of a hit.
    intptr_t hit = default_control_handler(_control_click_verb, dialog, item_id, parameters);
    auto *data = static_cast<tabbed_button_control_data *>(get_dialog_item_extra_data(dialog, item_id));
    const action_data *action = static_cast<param_control_click_verb *>(parameters)->action;
    if (!hit || !data || !action || !data->tab_info) return hit;
    // Made relative to the item's left edge to match the spans.
    const int32_t x = int32_t(action->pointer.x) - data->original_bounds.left;
    for (int16_t tab = 0; tab < data->number_of_tabs; ++tab) {
        int16_t left, right;
        get_visible_tab_span(data, tab, &left, &right);
        // The right end is exclusive. If one tab spans 0 to 80 and the next 80 to 180, a click at
        // 79 goes to the first and one at 80 to the second.
        if (x < left || x >= right) continue;
        // A click on a disabled tab keeps the selection, yet still ends the search, as no other
        // tab can own that point.
        if (data->tab_info[tab].enabled) data->selected_tab = tab;
        break;
    }
    return hit;
}

static void draw_tab(bitmap_data *destination, const tabbed_button_control_data *data, int16_t tab, fixed_fraction t)
{
    rectangle2d r = tab_rectangle(data, tab);
    // The selected tab is drawn with index 0 and the others with 1, so the shape needs a separate
    // look for each.
    draw_bitmap_from_sequence(destination, data->collection_index, data->sequence_index, 0,
        tab == data->selected_tab ? 0 : 1, &r, nullptr, nullptr, t, 0,
        _draw_bitmap_left_justified_flag | _draw_bitmap_bottom_justified_flag, 0);
    if (!data->tab_info) return;
    // Worked out afresh because the rectangle was passed by address above; the text does not
    // depend on what that call left in it.
    r = tab_rectangle(data, tab);
    draw_string(destination, nullptr, &r, nullptr, get_interface_font_index(0), NONE, &data->color,
        data->tab_info[tab].tab_name,
        _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag | _draw_string_shadow_flag, t);
}

static void draw_tab_control(dialog_data *dialog, int16_t item_id, const param_control_draw_verb *parameters)
{
    const control_data *control = find_control(dialog, item_id);
    auto *data = control ? static_cast<tabbed_button_control_data *>(control->extra_data) : nullptr;
    if (!data || data->number_of_states == 0) return;
    const bool disabled = (control->flags & _control_is_disabled_flag) != 0;
    const fixed n = control_drawing_transparency(data->transparency, disabled);
    // A disabled tab in an enabled item fades just as a wholly disabled item would. When the item
    // itself is disabled, both values are the same.
    const fixed d = disabled ? n : control_drawing_transparency(data->transparency, true);
    auto transparency = [&](int16_t tab) { return data->tab_info && !data->tab_info[tab].enabled ? d : n; };
    auto draw = [&](int16_t tab) {
        const fixed t = transparency(tab);
        // A fully transparent tab is skipped, and the test is made before the value is cast to
        // fixed_fraction.
        if (t < 65535) draw_tab(parameters->dialog_bitmap, data, tab, fixed_fraction(t));
    };
    const int16_t count = data->number_of_tabs, selected = data->selected_tab;
    // Both sides are drawn from the outer end towards the selection, so nearer tabs cover farther
    // ones. Five tabs with tab 2 selected come out as 4, 3, 0, 1, 2.
    for (int16_t tab = int16_t(count - 1); tab > selected; --tab) draw(tab);
    for (int16_t tab = 0; tab < selected && tab < count; ++tab) draw(tab);
    // Changing the number of tabs leaves the selection alone, so it may lie past the end; then the
    // loop above draws every tab and none goes in front.
    if (selected >= 0 && selected < count) draw(selected);
}

intptr_t tabbed_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return new_tab_control(static_cast<param_control_new_verb *>(parameters));
    case _control_new_completion_verb: complete_tab_control(dialog, item_id); return 0;
    case _control_dispose_verb: {
        auto *data = static_cast<tabbed_button_control_data *>(
            static_cast<param_control_dispose_verb *>(parameters)->data);
        // The array hangs off the record, so it has to be freed first.
        if (data) free(data->tab_info);
        free(data);
        return 0;
    }
    case _control_click_verb: return click_tab_control(dialog, item_id, parameters);
    case _control_draw_verb:
        draw_tab_control(dialog, item_id, static_cast<param_control_draw_verb *>(parameters));
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// ---------- accessors

void set_number_of_tabs(dialog_data *dialog, int16_t item_id, int16_t count)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    // The same count keeps names and states. A different one discards them all, and the new tabs
    // start unnamed and disabled.
    if (!data || data->number_of_tabs == count) return;
    free(data->tab_info);
    data->tab_info = nullptr;
    data->number_of_tabs = 0;
    if (count > 0) {
        data->tab_info = static_cast<struct tab_info *>(calloc(size_t(count), sizeof(struct tab_info)));
        // The count is raised only once the array exists, so a failed allocation leaves an item
        // without tabs rather than a count with nothing behind it.
        if (data->tab_info) data->number_of_tabs = count;
    }
    set_dialog_item_dirty(dialog, item_id);
}

// The setters for names and enabling ignore an index that fails this test without reporting it.
static bool tab_in_range(const tabbed_button_control_data *data, int16_t tab)
{
    return data->tab_info && tab >= 0 && tab < data->number_of_tabs;
}

void set_tab_name(dialog_data *dialog, int16_t item_id, int16_t tab, const char *name)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    if (!data || !name || !tab_in_range(data, tab)) return;
    struct tab_info &info = data->tab_info[tab];
    // An unchanged name stops here, before the tab is enabled below, so a disabled tab stays
    // disabled.
    if (strncmp(info.tab_name, name, MAXIMUM_TAB_NAME_LENGTH) == 0) return;
    strncpy(info.tab_name, name, MAXIMUM_TAB_NAME_LENGTH);
    // strncpy writes no terminator when the name fills the whole length, so one is added; longer
    // names are cut.
    info.tab_name[MAXIMUM_TAB_NAME_LENGTH] = 0;
    // Giving a tab a new name also enables it. To have a named but disabled tab, call
    // set_tab_enabled after this.
    info.enabled = true;
    set_dialog_item_dirty(dialog, item_id);
}

void set_tab_enabled(dialog_data *dialog, int16_t item_id, int16_t tab, boolean enabled)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    // The item is not marked dirty here, and disabling the selected tab does not move the
    // selection.
    if (data && tab_in_range(data, tab)) data->tab_info[tab].enabled = short_boolean(enabled ? 1 : 0);
}

int16_t get_selected_tab(dialog_data *dialog, int16_t item_id)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    // An item that is not a tab control gives 0, the same answer as its first tab being selected.
    return data ? data->selected_tab : 0;
}

void set_selected_tab(dialog_data *dialog, int16_t item_id, int16_t tab)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    if (!data) return;
    // The tabs must exist before one can be selected. The enabled state is not checked, so code
    // can select a tab that a click would refuse.
    if (!vassert_true(tab >= 0 && tab < data->number_of_tabs,
            "active_tab_index>=0 && active_tab_index<t_data->number_of_tabs")) {
        return;
    }
    data->selected_tab = tab;
    set_dialog_item_dirty(dialog, item_id);
}

void set_tab_overlap(dialog_data *dialog, int16_t item_id, int16_t overlap)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    // Zero is allowed and puts the tabs edge to edge.
    if (!data || !vassert_true(overlap >= 0, "overlap >= 0")) return;
    data->tab_overlap = overlap;
    set_dialog_item_dirty(dialog, item_id);
}

void set_tab_control_transparency(dialog_data *dialog, int16_t item_id, fixed transparency)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    if (!data) return;
    data->transparency = transparency;
    set_dialog_item_dirty(dialog, item_id);
}

void set_tabbed_button_control_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index,
    int16_t sequence_index)
{
    if (tabbed_button_control_data *data = get_tab_data(dialog, item_id)) {
        set_shape(dialog, item_id, data, collection_index, sequence_index);
    }
}

// Frees the tabs but not the record. The cleared pointer keeps the later dispose verb from freeing
// them twice, and set_number_of_tabs can build a new set.
void destroy_tab_control(dialog_data *dialog, int16_t item_id)
{
    tabbed_button_control_data *data = get_tab_data(dialog, item_id);
    if (!data) return;
    free(data->tab_info);
    data->tab_info = nullptr;
    data->number_of_tabs = 0;
}

} // namespace vesk
