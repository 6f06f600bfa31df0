// bitmap_dialogs.cpp: open dialogs, their z-order, the dirty model and drawing.
//
// Each dialog keeps one dirty rectangle in screen coordinates, and each item a dirty flag. Invalidating an area of
// a dialog grows its rectangle through the items it touches until no further item is caught, so an item is always
// redrawn whole and over freshly drawn background. A change in one dialog is carried upward: every dialog above it
// is invalidated over the same area, grown by what each of them then has to redraw, so whatever lies over a change
// is drawn again over it. Drawing consumes the dirty state. The area a dialog leaves when it is hidden or moved is
// not invalidated: what the program hides or moves lies over the world view, which redraws every frame.

#include "dialogs/bitmap_dialogs.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/hardware_rasterizers.h"

namespace vesk {

// The list runs from the bottom dialog to the top one through next, so walking it forward is
// drawing order. The debug preference is cached here after its first read.
struct bitmap_dialogs_globals_data {
    dialog_data *first_dialog;
    uint32_t last_serial;
    bool debug_preference_read;
    bool debug_control_bounds;
};

static bitmap_dialogs_globals_data bitmap_dialogs_globals;

// Top and left hold the largest 16-bit value and bottom and right the smallest, so the rectangle
// counts as empty and a union by minimum and maximum yields just the other operand. An all-zero
// rectangle would drag the screen's corner into each union.
static constexpr rectangle2d EMPTY_DIRTY_BOUNDS = {0x7FFF, 0x7FFF, -32768, -32768};
static constexpr int16_t DIALOG_TILE_STATE_MAP[NUMBER_OF_TILE_RECTANGLE_STATES] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
static constexpr rgb_color DIALOG_TEXT_COLOR = {0xEF00, 0x9200, 0x0E00, 0};

// ---------- checks and small helpers

// The dialog pointer and its cookie; both log and the caller goes on, as the operations are tolerant.
static void check_dialog(const dialog_data *dialog, const char *cookie_text = "dialog->cookie== DIALOG_COOKIE")
{
    // The cookie is read only once the pointer has passed the null check. A wrong cookie doesn't
    // stop the caller, and callers still test for null themselves.
    if (VESK_CHECK(_assertion_plain, dialog, "dialog", nullptr)) {
        VESK_CHECK(_assertion_plain, dialog->cookie == DIALOG_COOKIE, cookie_text, nullptr);
    }
}

static bool rectangle_is_empty(const rectangle2d *rectangle)
{
    // Bottom and right are exclusive, so a rectangle with top 5 and bottom 5 is empty.
    return rectangle->top >= rectangle->bottom || rectangle->left >= rectangle->right;
}

static bool dialog_is_visible(const dialog_data *dialog)
{
    return dialog->private_flags & _dialog_is_visible_flag;
}

static bool dialog_needs_drawing(const dialog_data *dialog)
{
    // The flag is tested beside the rectangle because set_dialog_item_dirty raises it on a hidden
    // dialog too, without touching that dialog's rectangle.
    return !rectangle_is_empty(&dialog->dirty_bounds)
        || (dialog->private_flags & _dialog_has_dirty_background_controls_flag);
}

static rectangle2d item_screen_bounds(const dialog_data *dialog, const control_data *control)
{
    rectangle2d bounds = control->bounds;
    offset_rectangle2d(&bounds, dialog->bounds.left, dialog->bounds.top);
    return bounds;
}

static void send_verb(dialog_data *dialog, control_data *control, int16_t verb, void *parameters)
{
    if (control->handler) control->handler(verb, dialog, control->item_id, parameters);
}

// The item of that id, logging "control" when there is none.
static control_data *find_control_or_assert(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    VESK_CHECK(_assertion_plain, control, "control", nullptr);
    return control;
}

// ---------- the dirty model

static void invalidate_rectangle_in_dialog(dialog_data *dialog, const rectangle2d *rectangle)
{
    rectangle2d overlap;
    // An area that misses the dialog leaves its dirty state as it was.
    if (!intersect_rectangles2d(rectangle, &dialog->bounds, &overlap)) return;
    rectangle2d grown;
    // Growth starts from what is already dirty plus the new area, so separate changes merge into
    // one enclosing rectangle.
    union_rectangles2d(&dialog->dirty_bounds, &overlap, &grown);

    // Item bounds are relative to the dialog, so the search runs in dialog coordinates and the
    // result is shifted back afterwards.
    offset_rectangle2d(&grown, int16_t(-dialog->bounds.left), int16_t(-dialog->bounds.top));
    // Passes repeat because an item late in the list can grow the area onto an earlier one. With
    // 0..10 dirty, A at 18..30 and then B at 5..20, the first pass misses A and takes B, giving
    // 0..20; the second takes A, giving 0..30; the third finds nothing and ends the loop.
    for (bool marked = true; marked;) {
        marked = false;
        for (control_data *control = dialog->first_control; control; control = control->next) {
            if (control->flags & _control_invisible_flag) continue;
            bool clean_background = !(control->flags & _control_background_dirty_flag);
            // Dirty with a clean background is the very state this loop gives an item it catches.
            // Skipping it means an item is caught once at most, which is what makes the loop end.
            if ((control->flags & _control_dirty_flag) && clean_background) continue;
            rectangle2d touched;
            if (!intersect_rectangles2d(&control->bounds, &grown, &touched)) continue;
            // The background flag is dropped because the item now lies in the dirty rectangle,
            // whose background is drawn before the items. Leaving it set would make draw_control
            // paint that background a second time.
            control->flags = word((control->flags | _control_dirty_flag) & ~_control_background_dirty_flag);
            union_rectangles2d(&grown, &control->bounds, &grown);
            marked = true;
        }
    }
    offset_rectangle2d(&grown, dialog->bounds.left, dialog->bounds.top);
    // An item may hang over the dialog's edge and push the area outside, so the result is cut back
    // to the dialog. The stored rectangle never reaches beyond its bounds.
    if (!intersect_rectangles2d(&grown, &dialog->bounds, &dialog->dirty_bounds)) {
        dialog->dirty_bounds = EMPTY_DIRTY_BOUNDS;
    }
}

static void invalidate_upward(dialog_data *dialog, rectangle2d rectangle)
{
    // The rectangle is a by-value copy that grows on its way up, and a null start simply does
    // nothing, as when no dialog is open.
    for (; dialog; dialog = dialog->next) {
        if (dialog_is_visible(dialog)) invalidate_rectangle_in_dialog(dialog, &rectangle);
        // The next dialog must cover everything redrawn beneath it, not just the first change. If
        // an area 0..10 made this dialog dirty over 0..50, the one above is invalidated over
        // 0..50.
        union_rectangles2d(&rectangle, &dialog->dirty_bounds, &rectangle);
    }
}

void set_dialog_dirty(dialog_data *dialog)
{
    check_dialog(dialog);
    if (!dialog) return;
    // The old dirty state is dropped first, as the whole of the bounds is about to be invalidated.
    // A hidden dialog ends with an empty rectangle, though visible dialogs above it are still
    // invalidated over its bounds; set_dialog_visible calls this again when it is shown.
    dialog->dirty_bounds = EMPTY_DIRTY_BOUNDS;
    dialog->private_flags &= word(~_dialog_has_dirty_background_controls_flag);
    invalidate_upward(dialog, dialog->bounds);
}

void set_all_dialogs_dirty()
{
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        set_dialog_dirty(dialog);
    }
}

void invalidate_dialog_rectangle(const rectangle2d *rectangle)
{
    // The walk starts at the bottom, so each visible dialog that meets the area is redrawn. The
    // rectangle is in screen coordinates.
    invalidate_upward(bitmap_dialogs_globals.first_dialog, *rectangle);
}

void set_dialog_item_dirty(dialog_data *dialog, int16_t item_id)
{
    check_dialog(dialog);
    if (!dialog) return;
    control_data *control = find_control_or_assert(dialog, item_id);
    if (!control) return;
    // Both flags together let the invalidation loop catch the item even if it was dirty before.
    // They are set ahead of the visibility test, so a change to an item of a hidden dialog is
    // remembered.
    control->flags |= _control_dirty_flag | _control_background_dirty_flag;
    dialog->private_flags |= _dialog_has_dirty_background_controls_flag;
    if (!dialog_is_visible(dialog)) return;
    // The area passed is the whole dialog, so other visible items lying in it are marked as well,
    // and the dialogs above receive the same area.
    invalidate_rectangle_in_dialog(dialog, &dialog->bounds);
    if (dialog->next) invalidate_upward(dialog->next, dialog->bounds);
}

boolean dialog_exists_in_rectangle(const rectangle2d *rectangle)
{
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        rectangle2d overlap;
        if (dialog_is_visible(dialog) && intersect_rectangles2d(&dialog->bounds, rectangle, &overlap)) return true;
    }
    return false;
}

boolean get_popup_dialog_union_rect(rectangle2d *rectangle)
{
    *rectangle = EMPTY_DIRTY_BOUNDS;
    bool found = false;
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        // Only _dialog_is_centered_flag counts here; a dialog centred along one axis by its own
        // flag is left out. With no match the answer is false and the rectangle stays at the
        // inverted empty value, which isn't fit for use as an area.
        if (!dialog_is_visible(dialog) || !(dialog->flags & _dialog_is_centered_flag)) continue;
        union_rectangles2d(rectangle, &dialog->bounds, rectangle);
        found = true;
    }
    return found;
}

// ---------- centring

static void center_dialog(dialog_data *dialog)
{
    bool horizontal = dialog->flags & _dialog_is_hcentered_flag;
    bool vertical = dialog->flags & _dialog_is_vcentered_flag;
    // One axis flag alone centres along that axis only. Both axis flags, or just the general flag,
    // centre along both.
    int16_t mode = horizontal && !vertical ? _adjust_rectangle_hcenter
        : vertical && !horizontal          ? _adjust_rectangle_vcenter
                                           : _adjust_rectangle_center;
    rectangle2d screen_bounds, new_bounds;
    get_screen_bounds(&screen_bounds);
    adjust_rectangle2d(&screen_bounds, &dialog->bounds, &new_bounds, mode);
    // The check logs and the dialog is moved all the same. A dialog larger than the screen trips
    // it: 700 wide centred on 640 starts at -30.
    VESK_CHECK(_assertion_plain, new_bounds.left >= 0 && new_bounds.top >= 0,
        "new_bounds.left >= 0 && new_bounds.top >= 0", nullptr);
    rectangle2d old_bounds = dialog->bounds;
    dialog->bounds = new_bounds;
    // idle_dialogs comes here on each call for every centred dialog, so without the comparison
    // such a dialog would be redrawn whole each time.
    if (dialog_is_visible(dialog) && !equal_rectangle2d(&old_bounds, &new_bounds)) {
        set_dialog_dirty(dialog);
        // The place just left is invalidated from the bottom dialog up, so dialogs that were
        // covered there are drawn again.
        invalidate_dialog_rectangle(&old_bounds);
    }
}

static bool dialog_is_centered(const dialog_data *dialog)
{
    return dialog->flags & (_dialog_is_centered_flag | _dialog_is_hcentered_flag | _dialog_is_vcentered_flag);
}

// ---------- creation and disposal

dialog_data *get_first_dialog()
{
    return bitmap_dialogs_globals.first_dialog;
}

bool dialog_is_open(const dialog_data *dialog, uint32_t serial)
{
    for (const dialog_data *open = bitmap_dialogs_globals.first_dialog; open; open = open->next) {
        // The pointer is compared with the open dialogs and never followed, so it may belong to a
        // dialog already freed. The serial tells a new dialog apart when it was allocated at the
        // same address.
        if (open == dialog) return open->serial == serial;
    }
    return false;
}

// Loaded on demand and kept: other dialogs may already draw from it.
int16_t dialog_elements_collection_index()
{
    // Without loaded collection definitions there is nothing to look the tag up in, and callers
    // take NONE as no background or no colour.
    if (collection_definitions.count == NONE || !collection_definitions.definitions) return NONE;
    return try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, false, false);
}

dialog_data *new_dialog(file_tag definition, dialog_handler_proc handler, dialog_inhibition_proc inhibitor,
    int16_t sleep_time, uint32_t flags)
{
    // calloc leaves the links, the item list and the internal bitmap null. Fields whose unset
    // value is NONE have to be filled in by hand below, since 0 could be read as an item id.
    auto *dialog = static_cast<dialog_data *>(calloc(1, sizeof(dialog_data)));
    if (!dialog) return nullptr;

    dialog->private_flags = (flags & _dialog_is_initially_invisible_flag) ? 0 : _dialog_is_visible_flag;
    dialog->background_collection_index = (flags & _dialog_has_no_background_flag) ? int16_t(NONE)
                                                                                   : dialog_elements_collection_index();
    dialog->background_sequence_index = _dialog_elements_sequence_dialog_background;
    dialog->text_color = DIALOG_TEXT_COLOR;
    dialog->dialog_handler = handler;
    dialog->dialog_inhibitor = inhibitor;
    dialog->cookie = DIALOG_COOKIE;
    dialog->text_target_item = NONE;
    dialog->item_inside = NONE;
    dialog->item_clicked = NONE;
    dialog->default_item = NONE;
    dialog->cancel_item = NONE;
    // The flags are narrowed to a word for the record, while the z-order test further down reads
    // the full argument.
    dialog->flags = word(flags);
    dialog->sleep_time = sleep_time;
    dialog->slept_ticks = sleep_time;
    dialog->ticks_at_creation = game_.local_time;
    dialog->dirty_bounds = EMPTY_DIRTY_BOUNDS;
    // Counting up before the assignment makes the first serial 1. dialog_is_open relies on these
    // numbers to tell dialogs apart.
    dialog->serial = ++bitmap_dialogs_globals.last_serial;

    // With NONE the dialog starts without items and with all-zero bounds, and the caller supplies
    // both. Otherwise the items are loaded before the dialog joins the list.
    if (definition != file_tag(NONE)) {
        load_controls_and_dialog_bounds(dialog, definition, &dialog->bounds, 0);
        handle_tab(dialog, true);
    }

    dialog_data *first = bitmap_dialogs_globals.first_dialog;
    if (!first) {
        bitmap_dialogs_globals.first_dialog = dialog;
    } else if (flags & _dialog_bottom_zorder_flag) {
        // Becoming the first in the list puts the dialog under all the others; the other branch
        // appends it after the last one, on top.
        dialog->next = first;
        first->prev = dialog;
        bitmap_dialogs_globals.first_dialog = dialog;
    } else {
        dialog_data *top = first;
        while (top->next) top = top->next;
        top->next = dialog;
        dialog->prev = top;
    }

    // This has to follow the linking, since invalidation travels through next to the dialogs
    // above. Centring comes last because it needs the bounds that loading filled in.
    set_dialog_dirty(dialog);
    if (dialog_is_centered(dialog)) center_dialog(dialog);
    return dialog;
}

static void free_internal_bitmap(dialog_data *dialog)
{
    free(dialog->internal_bitmap);
    // The null pointer tells draw_dialog_into_internal_bitmap to make a new bitmap, and makes a
    // second call harmless.
    dialog->internal_bitmap = nullptr;
}

void dispose_dialog(dialog_data *dialog)
{
    check_dialog(dialog);
    if (!dialog) return;
    // The dialog leaves the list before anything is freed, so no walk over the open dialogs can
    // reach it half torn down. One that has no predecessor and isn't first leaves the head alone.
    if (dialog->prev) dialog->prev->next = dialog->next;
    else if (bitmap_dialogs_globals.first_dialog == dialog) bitmap_dialogs_globals.first_dialog = dialog->next;
    if (dialog->next) dialog->next->prev = dialog->prev;
    free_internal_bitmap(dialog);
    // Each item is taken off the list before it is disposed of, and the dialog must outlive them
    // all because dispose_control is handed it.
    while (control_data *control = dialog->first_control) {
        dialog->first_control = control->next;
        dispose_control(dialog, control);
    }
    // The bounds are copied out because the record is gone by the time the vacated area is
    // invalidated.
    rectangle2d former_bounds = dialog->bounds;
    free(dialog);
    invalidate_dialog_rectangle(&former_bounds);
}

void close_all_dialogs()
{
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        const rectangle2d &bounds = dialog->bounds;
        vpause("dialog @%p is still open so i'm closing it!!!!!!! (#%d,#%d,#%d,#%d)", static_cast<void *>(dialog),
            int(bounds.left), int(bounds.top), int(bounds.right), int(bounds.bottom));
    }
}

// ---------- items

control_data *find_control(dialog_data *dialog, int16_t item_id)
{
    for (control_data *control = dialog->first_control; control; control = control->next) {
        // The first item in list order wins when an id occurs twice. The dialog itself must not be
        // null here.
        if (control->item_id == item_id) return control;
    }
    return nullptr;
}

// The link that points at the first item of that id, or null.
static control_data **find_control_link(dialog_data *dialog, int16_t item_id)
{
    // Working on the link rather than the item lets the head of the list be removed like any other
    // item, with no separate case.
    for (control_data **link = &dialog->first_control; *link; link = &(*link)->next) {
        if ((*link)->item_id == item_id) return link;
    }
    return nullptr;
}

static void remove_control(dialog_data *dialog, control_data **link)
{
    // Afterwards the same link points at the following item, which shorten_ditl uses to go on
    // without stepping.
    control_data *control = *link;
    *link = control->next;
    dispose_control(dialog, control);
}

void new_unpressed_control(dialog_data *dialog, uint32_t kind, int16_t item_id, const rectangle2d *bounds,
    const char *text)
{
    // An item already holding the id is replaced. Bounds and text are read after it has been
    // disposed of, so they must not point into the old item.
    if (control_data **link = find_control_link(dialog, item_id)) remove_control(dialog, link);
    file_control_data definition = {};
    definition.tag = kind;
    definition.item_id = item_id;
    definition.bounds = *bounds;
    control_data *control = new_control_from_definition(dialog, &definition, text, 0);
    // Marks the item as made by code rather than by a definition, which the debug frames show in
    // another colour.
    if (control) control->flags |= _control_has_hardcoded_modifications_flag;
}

void delete_control(dialog_data *dialog, int16_t item_id)
{
    // A missing id is ignored. Nothing here invalidates the area the item covered, so the caller
    // must ask for the redraw.
    if (control_data **link = find_control_link(dialog, item_id)) remove_control(dialog, link);
}

void make_control_frontmost(dialog_data *dialog, int16_t item_id)
{
    control_data **link = find_control_link(dialog, item_id);
    if (!link) return;
    control_data *control = *link;
    *link = control->next;
    // Items are drawn in list order, so the last lies in front. The item is cut loose and the walk
    // continues from its old place to the end; if it was already last, the link is null at once
    // and the item goes straight back.
    control->next = nullptr;
    while (*link) link = &(*link)->next;
    *link = control;
}

void append_ditl(dialog_data *dialog, file_tag definition)
{
    // The count is taken before loading and becomes the base for the new ids: with three items
    // present, definition ids 1 and 2 become 4 and 5. Ids stay distinct as long as the present
    // ones run from 1 up to the count.
    load_controls_and_dialog_bounds(dialog, definition, nullptr, int16_t(get_dialog_item_count(dialog)));
    set_dialog_dirty(dialog);
}

void shorten_ditl(dialog_data *dialog, int16_t last_item_id)
{
    for (control_data **link = &dialog->first_control; *link;) {
        // The id given is the last to stay, and higher ids go wherever they stand in the list.
        // After a removal the link already points at the next item, so it isn't advanced.
        if ((*link)->item_id > last_item_id) remove_control(dialog, link);
        else link = &(*link)->next;
    }
    set_dialog_dirty(dialog);
}

int get_dialog_item_count(dialog_data *dialog)
{
    int count = 0;
    for (control_data *control = dialog->first_control; control; control = control->next) ++count;
    return count;
}

control_data *get_first_dialog_control(dialog_data *dialog)
{
    return dialog->first_control;
}

void mark_control_as_hardcoded(dialog_data *dialog, int16_t item_id)
{
    if (control_data *control = find_control(dialog, item_id)) {
        control->flags |= _control_has_hardcoded_modifications_flag;
    }
}

// ---------- accessors

void get_dialog_bounds(dialog_data *dialog, rectangle2d *bounds)
{
    check_dialog(dialog);
    if (dialog) *bounds = dialog->bounds;
}

void move_dialog(dialog_data *dialog, const rectangle2d *new_bounds)
{
    check_dialog(dialog);
    if (!dialog) return;
    const rectangle2d &old = dialog->bounds;
    // The internal bitmap is made to the dialog's size, so a new size makes it useless, while a
    // plain move can keep it. The reference old follows the record and shows the new bounds after
    // the assignment below.
    if (old.right - old.left != new_bounds->right - new_bounds->left
        || old.bottom - old.top != new_bounds->bottom - new_bounds->top) {
        free_internal_bitmap(dialog);
    }
    if (equal_rectangle2d(&old, new_bounds)) return;
    dialog->bounds = *new_bounds;
    set_dialog_dirty(dialog);
}

void set_dialog_visible(dialog_data *dialog, boolean visible)
{
    check_dialog(dialog);
    if (!dialog) return;
    if (visible) {
        // The flag must be set before the dialog is marked dirty, because invalidate_upward passes
        // over hidden dialogs.
        dialog->private_flags |= _dialog_is_visible_flag;
        set_dialog_dirty(dialog);
    } else {
        dialog->private_flags &= word(~_dialog_is_visible_flag);
    }
}

void set_dialog_background(dialog_data *dialog, int16_t collection_index, int16_t sequence_index)
{
    check_dialog(dialog);
    if (!dialog) return;
    // Unlike the colour and item transparency setters, this one and the background transparency
    // setter don't mark the dialog dirty; the change shows when something else has it redrawn.
    dialog->background_collection_index = collection_index;
    dialog->background_sequence_index = sequence_index;
}

void set_dialog_background_transparency(dialog_data *dialog, fixed_fraction transparency)
{
    check_dialog(dialog);
    if (dialog) dialog->background_transparency = transparency;
}

void set_dialog_background_color(dialog_data *dialog, const rgb_color *color)
{
    check_dialog(dialog);
    if (!dialog) return;
    dialog->background_color = *color;
    set_dialog_dirty(dialog);
    // The colour is drawn only while this flag is set and the dialog has no background collection,
    // since draw_dialog_background prefers the collection.
    dialog->private_flags |= _dialog_background_color_valid_flag;
}

void set_dialog_item_transparency(dialog_data *dialog, fixed_fraction transparency)
{
    check_dialog(dialog);
    if (!dialog) return;
    dialog->item_transparency = transparency;
    set_dialog_dirty(dialog);
}

void set_dialog_transparency(dialog_data *dialog, fixed_fraction transparency)
{
    check_dialog(dialog);
    if (!dialog) return;
    // The check only logs; the transparency is stored whether or not the dialog has the flag.
    VESK_CHECK(_assertion_plain, dialog->flags & _dialog_is_transparent_flag,
        "dialog->flags & _dialog_is_transparent_flag", nullptr);
    dialog->transparency = transparency;
    set_dialog_dirty(dialog);
}

int16_t get_dialog_sound_list_index(dialog_data *dialog)
{
    check_dialog(dialog, "dialog->cookie==DIALOG_COOKIE");
    return dialog ? dialog->sound_list_index : int16_t(NONE);
}

rgb_color *get_dialog_color(rgb_color *color, int16_t index)
{
    int16_t collection_index = dialog_elements_collection_index();
    *color = {};
    // The colour is cleared first, so a caller gets all zeros when the collection isn't there.
    if (collection_index == NONE) return color;
    return get_rgb_color_from_sequence(collection_index, _dialog_elements_colors, index, color);
}

void get_dialog_item_bounds(dialog_data *dialog, int16_t item_id, rectangle2d *bounds)
{
    check_dialog(dialog, "dialog->cookie==DIALOG_COOKIE");
    if (!dialog) return;
    // When the item is missing the caller's rectangle isn't written, so it should hold something
    // sensible beforehand.
    if (control_data *control = find_control_or_assert(dialog, item_id)) *bounds = control->bounds;
}

void set_dialog_item_bounds(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds)
{
    check_dialog(dialog, "dialog->cookie==DIALOG_COOKIE");
    if (!dialog) return;
    control_data *control = find_control_or_assert(dialog, item_id);
    if (!control) return;
    // The old area is invalidated while the item still has its old bounds, then the new one. The
    // second call passes over a visible item as already dirty, but its new bounds are the very
    // area passed in, so they are covered too.
    invalidate_upward(dialog, item_screen_bounds(dialog, control));
    control->bounds = *bounds;
    invalidate_upward(dialog, item_screen_bounds(dialog, control));
}

void set_dialog_item_bounds_hard(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds)
{
    set_dialog_item_bounds(dialog, item_id, bounds);
    // The null test is needed here because mark_control_as_hardcoded searches the dialog without
    // checking it.
    if (dialog) mark_control_as_hardcoded(dialog, item_id);
}

void offset_dialog_item(dialog_data *dialog, int16_t item_id, int dx, int dy)
{
    // The zeros stand in when the item is missing. The setter then finds no item either and
    // changes nothing.
    rectangle2d bounds = {};
    get_dialog_item_bounds(dialog, item_id, &bounds);
    offset_rectangle2d(&bounds, int16_t(dx), int16_t(dy));
    set_dialog_item_bounds_hard(dialog, item_id, &bounds);
}

void set_dialog_item_keyboard_equivalent(dialog_data *dialog, int16_t item_id, int16_t ascii_code, int16_t modifier_bit)
{
    check_dialog(dialog);
    if (!dialog) return;
    control_data *control = find_control_or_assert(dialog, item_id);
    if (!control) return;
    control->keyboard_equivalent = ascii_code;
    control->keyboard_flag_mask = modifier_bit;
}

boolean bitmap_get_item_enabled(dialog_data *dialog, int16_t item_id)
{
    check_dialog(dialog);
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    // A missing item reads as not enabled. Visibility plays no part, so a hidden item can still be
    // enabled.
    return control && !(control->flags & _control_is_disabled_flag);
}

boolean bitmap_get_item_visible(dialog_data *dialog, int16_t item_id)
{
    check_dialog(dialog);
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    return control && !(control->flags & _control_invisible_flag);
}

int32_t get_bitmap_item_tag(dialog_data *dialog, int16_t item_id)
{
    check_dialog(dialog);
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    return control ? int32_t(control->tag) : -1;
}

// A tracked item that is disabled or hidden ends its tracking and any press in progress.
static void end_tracking_of(dialog_data *dialog, control_data *control)
{
    // Only the item the pointer is tracked in is affected; a press on some other item carries on.
    if (dialog->item_inside != control->item_id) return;
    dialog->item_inside = NONE;
    dialog->item_clicked = NONE;
    dialog->delay = 0;
    // The state is reset by hand, as an item that no longer responds can't be relied on to see the
    // release that would do it.
    control->state = _control_unpressed;
    set_dialog_item_dirty(dialog, control->item_id);
}

void bitmap_set_item_enabled(dialog_data *dialog, int16_t item_id, boolean enabled)
{
    check_dialog(dialog);
    if (!dialog) return;
    control_data *control = find_control(dialog, item_id);
    if (!VESK_CHECK(_assertion_vwarn, control, "0", assertion_text("Item %d doesn't exist", int(item_id)))) return;
    bool disabled = control->flags & _control_is_disabled_flag;
    // The negation turns the argument into 0 or 1, so any non-zero value counts as enabled. Past
    // this line the two states are known to differ, which is why flipping the bit is enough.
    if (disabled == !enabled) return;
    control->flags ^= _control_is_disabled_flag;
    if (!enabled) end_tracking_of(dialog, control);
    // The handler hears of it after the flag has changed, with the argument reduced to 1 or 0, and
    // -1 for visibility because that stayed the same.
    param_control_accept_new_state_verb state = {enabled ? 1 : 0, -1};
    send_verb(dialog, control, _control_accept_new_state_verb, &state);
    set_dialog_item_dirty(dialog, item_id);
}

void bitmap_set_item_visible(dialog_data *dialog, int16_t item_id, boolean visible)
{
    check_dialog(dialog);
    if (!dialog) return;
    control_data *control = find_control(dialog, item_id);
    if (!control) return;
    bool invisible = control->flags & _control_invisible_flag;
    if (invisible == !visible) return;
    control->flags ^= _control_invisible_flag;
    if (!visible) end_tracking_of(dialog, control);
    param_control_accept_new_state_verb state = {-1, visible ? 1 : 0};
    send_verb(dialog, control, _control_accept_new_state_verb, &state);
    // The flag has already changed by now: an item just shown is caught by the invalidation and
    // drawn, while one just hidden is passed over and only its area is redrawn. For the text
    // target the whole dialog is redrawn instead.
    if (dialog->text_target_item == item_id) set_dialog_dirty(dialog);
    else invalidate_upward(dialog, item_screen_bounds(dialog, control));
}

// ---------- drawing

void reset_dialog_debug_preference()
{
    bitmap_dialogs_globals.debug_preference_read = false;
    bitmap_dialogs_globals.debug_control_bounds = false;
}

static bool debug_control_bounds()
{
    // The preference is read once and then kept, so a change to it has no effect until
    // reset_dialog_debug_preference is called.
    if (!bitmap_dialogs_globals.debug_preference_read) {
        bitmap_dialogs_globals.debug_preference_read = true;
        bitmap_dialogs_globals.debug_control_bounds = read_ui_preferences()->DebugControlBounds;
    }
    return bitmap_dialogs_globals.debug_control_bounds;
}

static void draw_dialog_background(bitmap_data *bitmap, const dialog_data *dialog, const rectangle2d *clip)
{
    // The background is laid out over the whole dialog and merely clipped to the part wanted, so a
    // partial redraw lines up with what is already there. The fields run top, left, bottom, right.
    rectangle2d whole = {0, 0, int16_t(dialog->bounds.bottom - dialog->bounds.top),
        int16_t(dialog->bounds.right - dialog->bounds.left)};
    // A collection takes precedence over a colour. With neither, nothing is painted and the pixels
    // underneath stay.
    if (dialog->background_collection_index != NONE) {
        tile_and_bevel_rectangle(bitmap, dialog->background_collection_index, dialog->background_sequence_index, NONE,
            &whole, clip, nullptr, dialog->background_transparency, 0, DIALOG_TILE_STATE_MAP);
    } else if (dialog->private_flags & _dialog_background_color_valid_flag) {
        fill_rectangle_clipped(bitmap, &dialog->background_color, &whole, clip, dialog->background_transparency,
            nullptr);
    }
}

static void frame_control_bounds(bitmap_data *bitmap, const control_data *control)
{
    // Red marks an item placed or changed by code, green one left as defined. Hidden items get the
    // same colour at half strength, 0xFFFF becoming 32767.
    rgb_color color = (control->flags & _control_has_hardcoded_modifications_flag) ? rgb_color{0xFFFF, 0, 0, 0}
                                                                                   : rgb_color{0, 0xFFFF, 0, 0};
    if (control->flags & _control_invisible_flag) {
        color.red = uint16_t(color.red / 2);
        color.green = uint16_t(color.green / 2);
        color.blue = uint16_t(color.blue / 2);
    }
    frame_rectangle_clipped(bitmap, &color, &control->bounds, nullptr, 0, nullptr);
}

static void draw_control(bitmap_data *bitmap, dialog_data *dialog, control_data *control, word draw_flags)
{
    // The flag is still set only when invalidation hasn't taken the item in, so its background
    // wasn't painted with the dialog's dirty area. It is then painted under this item alone.
    if ((control->flags & _control_background_dirty_flag)
        && dialog->background_transparency != DIALOG_BACKGROUND_NOT_DRAWN) {
        draw_dialog_background(bitmap, dialog, &control->bounds);
    }
    param_control_draw_verb draw = {bitmap, draw_flags, 0};
    send_verb(dialog, control, _control_draw_verb, &draw);
    if (debug_control_bounds()) frame_control_bounds(bitmap, control);
    // The flags are cleared after the handler has run, so a dirty mark it sets on its own item
    // while drawing is lost. The item is still used here, so a draw handler must not delete it.
    control->flags &= word(~(_control_dirty_flag | _control_background_dirty_flag));
}

static void draw_controls(bitmap_data *bitmap, dialog_data *dialog)
{
    control_data *focused = nullptr;
    for (control_data *control = dialog->first_control; control; control = control->next) {
        // A hidden item keeps its dirty flags for the time it is shown again.
        if (control->flags & _control_invisible_flag) {
            if (debug_control_bounds()) frame_control_bounds(bitmap, control);
            continue;
        }
        if (!(control->flags & _control_dirty_flag)) continue;
        // The text target is held back and drawn after the rest, so it lies over its neighbours.
        // Should two items share the id, only the first is treated as focused and the other is
        // drawn in its turn.
        if (control->item_id == dialog->text_target_item && !focused) {
            focused = control;
            continue;
        }
        draw_control(bitmap, dialog, control, 0);
    }
    if (focused) draw_control(bitmap, dialog, focused, _control_focused_draw_flag);
}

void draw_dialog_into_bitmap(bitmap_data *bitmap, dialog_data *dialog)
{
    // A hidden dialog returns before its dirty state is consumed.
    if (!dialog_is_visible(dialog)) return;
    if (!rectangle_is_empty(&dialog->dirty_bounds)) {
        if (dialog->background_transparency != DIALOG_BACKGROUND_NOT_DRAWN) {
            // The dirty rectangle is in screen coordinates and the bitmap starts at the dialog's
            // corner: dirty left 120 in a dialog at 100 becomes 20.
            rectangle2d clip = dialog->dirty_bounds;
            offset_rectangle2d(&clip, int16_t(-dialog->bounds.left), int16_t(-dialog->bounds.top));
            draw_dialog_background(bitmap, dialog, &clip);
        }
        draw_controls(bitmap, dialog);
    } else if (dialog->private_flags & _dialog_has_dirty_background_controls_flag) {
        // No dirty rectangle means no background was painted here, so draw_control paints it under
        // each flagged item.
        draw_controls(bitmap, dialog);
    }
    dialog->private_flags &= word(~_dialog_has_dirty_background_controls_flag);
    dialog->dirty_bounds = EMPTY_DIRTY_BOUNDS;
    bitmap->flags |= _bitmap_changed_flag;
}

bool draw_dialog_into_internal_bitmap(dialog_data *dialog, int16_t encoding)
{
    int16_t width = int16_t(dialog->bounds.right - dialog->bounds.left);
    int16_t height = int16_t(dialog->bounds.bottom - dialog->bounds.top);
    bitmap_data *bitmap = dialog->internal_bitmap;
    // Only the encoding is compared, as move_dialog already drops the bitmap when the size
    // changes.
    if (bitmap && bitmap->encoding != encoding) free_internal_bitmap(dialog);
    if (!dialog->internal_bitmap) {
        if (width <= 0 || height <= 0) return false;
        dialog->internal_bitmap = new_bitmap(width, height, 0, encoding, 0);
        if (!dialog->internal_bitmap) return false;
        // A new bitmap holds nothing drawn yet.
        zero_bitmap_pixels(dialog->internal_bitmap);
        // The dirty state may cover just a part, or nothing, of a visible dialog, but a new bitmap
        // needs all of it drawn.
        set_dialog_dirty(dialog);
    }
    if (dialog->flags & _dialog_is_transparent_flag) zero_bitmap_pixels(dialog->internal_bitmap);
    draw_dialog_into_bitmap(dialog->internal_bitmap, dialog);
    return true;
}

static bool dialog_is_a_bar(const dialog_data *dialog)
{
    return dialog == get_status_bar_dialog() || dialog == get_control_bar_dialog();
}

static bool dialog_lies_on_bitmap(const dialog_data *dialog, const bitmap_data *bitmap)
{
    const rectangle2d &bounds = dialog->bounds;
    // Right and bottom are exclusive, so a dialog ending exactly at the bitmap's width still lies
    // on it.
    return bounds.left >= 0 && bounds.top >= 0 && bounds.right <= bitmap->width && bounds.bottom <= bitmap->height;
}

// The dialog's own bitmap copied onto the screen over what it redrew, never outside the screen.
static void copy_internal_bitmap_to_screen(bitmap_data *screen, const dialog_data *dialog, const rectangle2d *drawn,
    fixed_fraction transparency)
{
    rectangle2d screen_bounds = {0, 0, screen->height, screen->width}, clip;
    if (!intersect_rectangles2d(drawn, &screen_bounds, &clip)) return;
    if (!intersect_rectangles2d(&clip, &dialog->bounds, &clip)) return;
    // The origin stays at the dialog's corner even off the screen, and only the clip is cut. A
    // dialog from -20 to 80 is clipped to start at 0, which shows its bitmap from column 20 on.
    point2d origin = {dialog->bounds.left, dialog->bounds.top};
    copy_bitmap(screen, &origin, dialog->internal_bitmap, &clip, nullptr, transparency,
        transparency ? get_transparency_table(0) : nullptr);
}

// A view of the screen whose origin is the dialog's top-left; the dialog lies wholly on the screen.
static void draw_dialog_into_screen_view(bitmap_data *screen, dialog_data *dialog)
{
    int16_t width = int16_t(dialog->bounds.right - dialog->bounds.left);
    int16_t height = int16_t(dialog->bounds.bottom - dialog->bounds.top);
    if (width < 0 || height < 0) return;
    // Only the header and its row addresses are allocated; the pixels stay the screen's.
    auto *view = static_cast<bitmap_data *>(malloc(bitmap_header_size(height, 0)));
    if (!view) return;
    // Everything ahead of the row addresses is taken over, including the encoding and the bytes
    // per row. The view must keep the screen's row stride although it is narrower.
    memcpy(view, screen, offsetof(bitmap_data, row_addresses));
    view->width = width;
    view->height = height;
    // Starting from zero makes the changed flag tell whether this drawing touched the view, and it
    // is then passed on to the screen.
    view->flags = 0;
    // Down by whole screen rows, then right by pixels: with 1280 bytes per row, a shift of 1, top
    // 10 and left 20, the offset is 12800 + 40 = 12840 bytes.
    view->row_addresses[0] = screen->row_addresses[0] + int32_t(dialog->bounds.top) * screen->bytes_per_row
        + (int32_t(dialog->bounds.left) << screen->pixel_upshift);
    // The last row counts only up to the view's own width, so the extent ends with its last pixel.
    // Height 3, width 100, 1280 bytes per row and a shift of 1 give 2560 + 200 = 2760.
    int64_t view_bytes = height > 0
        ? int64_t(height - 1) * screen->bytes_per_row + (int64_t(width) << screen->pixel_upshift)
        : 0;
    if (precalculate_bitmap_row_addresses(view, view_bytes)) draw_dialog_into_bitmap(view, dialog);
    if (view->flags & _bitmap_changed_flag) screen->flags |= _bitmap_changed_flag;
    free(view);
}

void render_dialogs(bitmap_data *screen)
{
    active_screen_format format = get_active_screen_format();
    // Bottom to top, so that a dialog drawn later covers those beneath it.
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        if (!dialog_is_visible(dialog) || !dialog_needs_drawing(dialog)) continue;
        if (format.rasterizer_code != _rasterizer_software) {
            draw_dialog_hardware(dialog);
            continue;
        }
        // Only the software path needs a screen bitmap, so null is fine with a hardware
        // rasterizer. Leaving here keeps the remaining dialogs dirty.
        if (!VESK_CHECK(_assertion_plain, screen, "screen", nullptr)) return;
        // What drawing is about to consume: the part the internal bitmap holds afresh.
        rectangle2d drawn = rectangle_is_empty(&dialog->dirty_bounds) ? dialog->bounds : dialog->dirty_bounds;
        if ((game_preferences.flags & _game_pref_use_transparency_flag) && dialog_is_a_bar(dialog)) {
            if (draw_dialog_into_internal_bitmap(dialog, screen->encoding)) {
                // A bar is copied over its whole bounds, not only over the part just drawn.
                copy_internal_bitmap_to_screen(screen, dialog, &dialog->bounds, DIALOG_BAR_TRANSPARENCY);
            }
        } else if (dialog_lies_on_bitmap(dialog, screen)) {
            draw_dialog_into_screen_view(screen, dialog);
        } else if (draw_dialog_into_internal_bitmap(dialog, screen->encoding)) {
            // Drawn apart and copied clipped: a view of the screen cannot reach outside it.
            copy_internal_bitmap_to_screen(screen, dialog, &drawn, 0);
        }
    }
}

boolean dialogs_are_dirty(rectangle2d *dirty, boolean *erase_to_black)
{
    *dirty = EMPTY_DIRTY_BOUNDS;
    *erase_to_black = false;
    bool modal = get_the_modal_dialog() != nullptr;
    bool any = false;
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        if (!dialog_is_visible(dialog)) continue;
        // While no modal dialog is up, a visible transparent dialog counts even when nothing in it
        // changed. The answer can therefore be true while the rectangle is still the inverted
        // empty one.
        bool counts = dialog_needs_drawing(dialog) || (!modal && (dialog->flags & _dialog_is_transparent_flag));
        if (counts) {
            union_rectangles2d(dirty, &dialog->dirty_bounds, dirty);
            any = true;
        }
        // Asked of each visible dialog, whether it needs drawing or not.
        if (dialog->flags & _dialog_draws_black_backdrop_flag) *erase_to_black = true;
    }
    return any;
}

static void idle_dialog_items(dialog_data *dialog)
{
    for (control_data *control = dialog->first_control; control; control = control->next) {
        if (!(control->flags & _control_requires_idle_time_flag)) continue;
        param_control_idle_verb idle = {0};
        // A non-zero answer asks for a redraw. The item and its next link are read after the
        // handler returns, so an idle handler must not delete its own item.
        if (control->handler && control->handler(_control_idle_verb, dialog, control->item_id, &idle)) {
            set_dialog_item_dirty(dialog, control->item_id);
        }
    }
}

void idle_dialogs()
{
    // Centring is done for every dialog before the modal test, so those behind a modal one also
    // follow a change in screen size.
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        if (dialog_is_centered(dialog)) center_dialog(dialog);
    }
    // While a modal dialog is up, only its items get idle time.
    if (dialog_data *modal = get_the_modal_dialog()) {
        idle_dialog_items(modal);
        return;
    }
    for (dialog_data *dialog = bitmap_dialogs_globals.first_dialog; dialog; dialog = dialog->next) {
        idle_dialog_items(dialog);
    }
}

void get_rasterization_data_for_dialog(dialog_data *dialog, dialog_rasterization_data *rasterization)
{
    rasterization->dialog = dialog;
    rasterization->origin = {dialog->bounds.left, dialog->bounds.top};
    // The bitmap is lent, not copied: the dialog still owns it, and it is null if the dialog was
    // never drawn apart.
    rasterization->bitmap = dialog->internal_bitmap;
    rasterization->transparency = 0;
    rasterization->padding = 0;
}

boolean get_dialog_to_rasterize(dialog_rasterization_data *rasterization)
{
    // The record doubles as the cursor: start with a null dialog and pass the same record back for
    // the next one up. The dialog in it must still be open, since its next link is read.
    dialog_data *dialog = rasterization->dialog ? rasterization->dialog->next : bitmap_dialogs_globals.first_dialog;
    for (; dialog; dialog = dialog->next) {
        // Dialogs without a bitmap of their own are passed over; visibility isn't tested. At the
        // end the record keeps the last dialog found.
        if (!dialog->internal_bitmap) continue;
        get_rasterization_data_for_dialog(dialog, rasterization);
        return true;
    }
    return false;
}

} // namespace vesk
