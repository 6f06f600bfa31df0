// chat_list_control.cpp: the chat list item of the lobbies: each message wrapped into rows as it is added, players'
// lines behind their name tags, directed, team and message-of-the-day lines on coloured bands, filled from the
// bottom.

#include "dialogs/chat_list_control.h"

#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/list_control.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"

namespace vesk {

// Keeps chat as fixed-size rows in a list and draws them. add_chat_text_full fills a template row
// with type, name and colour and picks the wrap width and the scrolling, and
// append_chat_text_wrapped copies that template for each line it cuts from the text.
// draw_chat_list_proc later gets a row's bytes back from the list, which is why a row carries its
// own type, name and colour. The draw proc is installed by the item's completion verb, so the item
// must be created before text is added.
static constexpr int16_t CHAT_ROW_SIZE = int16_t(sizeof(chat_list_data));

static bool has_name_tag(int16_t type)
{
    return type == _normal_chat_message_type || type == _directed_chat_message_type || type == _team_chat_message_type;
}

void draw_chat_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *row, int16_t length, int16_t font_id, int16_t)
{
    if (!vesk_assert_true(length == CHAT_ROW_SIZE)) return;
    // Copied out because row is untyped and read-only: the copy is aligned for the struct, and its
    // two strings can be terminated before they are drawn.
    chat_list_data data;
    memcpy(&data, row, sizeof(data));
    data.player_name[sizeof(data.player_name) - 1] = 0;
    data.message[sizeof(data.message) - 1] = 0;
    rectangle2d r = *row_bounds;
    r.left = int16_t(r.left + CHAT_TEXT_HORIZONTAL_INSET);
    r.right = int16_t(r.right - CHAT_TEXT_HORIZONTAL_INSET);
    r.top = int16_t(r.top + CHAT_TEXT_VERTICAL_INSET);
    const uint32_t flags = _draw_string_center_vertical_flag | _draw_string_shadow_flag;
    // 1.
    static const rgb_color bands[] = {{65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}};
    const rgb_color *band = data.type == _directed_chat_message_type ? &bands[0]
        : data.type == _team_chat_message_type                       ? &bands[1]
        : data.type == _motd_chat_message_type                       ? &bands[2]
                                                                     : nullptr;
    if (band) fill_rectangle_clipped(destination, band, &r, clip, 32768, nullptr);
    // 2.
    rectangle2d message_bounds = r;
    if (has_name_tag(data.type)) {
        const int16_t h = int16_t(r.bottom - r.top);
        const int16_t middle = int16_t((r.top + r.bottom) / 2);
        // The tag is a box with a pointed right end. For r with left 13, top 21 and bottom 40, h
        // is 19, middle is 30 and point is 13 + 90 - 1 + 9 = 111, so the tip runs from y 29 to 31
        // at x 111.
        const int16_t point = int16_t(r.left + NAME_RECT_SIZE - 1 + h / 2);
        const point2d vertices[CHAT_VERTEX_COUNT] = {{r.left, r.bottom}, {r.left, r.top},
            {int16_t(r.left + NAME_RECT_SIZE), r.top}, {point, int16_t(middle - 1)}, {point, int16_t(middle + 1)},
            {int16_t(r.left + NAME_RECT_SIZE), r.bottom}};
        fill_polygon(destination, &data.player_color, clip, 0, nullptr, vertices, CHAT_VERTEX_COUNT);
        rectangle2d name_bounds = r;
        name_bounds.right = int16_t(r.left + NAME_RECT_SIZE);
        // The name is cut at its box's left and right edges, while the top and bottom limits come
        // from the list's clip; with no overlap the clip becomes an empty rectangle.
        rectangle2d name_clip = name_bounds;
        if (clip) {
            name_clip.top = clip->top;
            name_clip.bottom = clip->bottom;
            if (!intersect_rectangles2d(&name_clip, clip, &name_clip)) name_clip = {0, 0, 0, 0};
        }
        draw_string(destination, nullptr, &name_bounds, &name_clip, font_id, -1, &white, data.player_name, flags, 0);
        message_bounds.left = int16_t(r.left + NAME_RECT_SIZE + SPACE_BETWEEN_NAME_AND_CHAT_TEXT);
    }
    // 3.
    draw_string(destination, nullptr, &message_bounds, clip, font_id, -1, &white, data.message, flags, 0);
}

// Each line a row of its own, the style a line ended in carried to the next.
static void append_chat_text_wrapped(dialog_data *dialog, int16_t item_id, const chat_list_data *first,
    const char *text, int16_t width, bool follow)
{
    // 1.
    bitmap_list_set_autoscroll_mode(dialog, item_id,
        follow ? _autoscroll_mode_always : _autoscroll_mode_only_at_bottom);
    // 2.
    char copy[CHAT_STRING_LENGTH];
    // The copy holds at most 255 characters and turns null text into an empty string, which still
    // adds one row because the exit test follows the append.
    strlcpy(copy, text ? text : "", sizeof(copy));
    const int16_t length = int16_t(strlen(copy));
    const int16_t font = int16_t(bitmap_get_list_font_id(dialog, item_id));
    const char *prefix = "";
    int16_t start = 0;
    for (;;) {
        int16_t end = length;
        bool rest_fits = find_string_wrap_point(font, -1, copy, width, start, &end);
        // 3. The prefix and the line share the row's 256 bytes; a line that does not fit behind it is cut.
        chat_list_data row = *first;
        size_t prefix_length = strlen(prefix);
        memcpy(row.message, prefix, prefix_length);
        size_t line_length = size_t(end - start);
        // The terminator and the prefix come off the 256 bytes first: behind a two-character
        // prefix 253 remain.
        if (line_length > sizeof(row.message) - 1 - prefix_length)
            line_length = sizeof(row.message) - 1 - prefix_length;
        memcpy(row.message + prefix_length, copy + start, line_length);
        row.message[prefix_length + line_length] = 0;
        // Measured on the finished row, prefix included, so a style carried in from the line
        // before lives on through a line with no style codes of its own.
        int16_t style = compute_style_at_end_of_string(row.message, -1);
        bitmap_add_data_to_list(dialog, item_id, &row, CHAT_ROW_SIZE, 0, true);
        // 4.
        start = end;
        while (start < length && copy[start] == ' ') ++start;
        // Spaces at the break are skipped before this test, so text that ends in spaces does not
        // add an empty row after the break.
        if (rest_fits || start >= length) break;
        prefix = style == 0 ? "|i" : style == 1 ? "|b" : "";
    }
}

void add_chat_text_full(dialog_data *dialog, int16_t item_id, int16_t type, const char *player_name,
    const rgb_color *player_color, const char *text, boolean from_local_player)
{
    chat_list_data row = {};
    row.type = type;
    if (player_name) {
        memcpy(row.player_name, player_name, strnlen(player_name, MAXIMUM_CHAT_PLAYER_NAME_LENGTH));
        row.player_name[MAXIMUM_CHAT_PLAYER_NAME_LENGTH] = 0;
    }
    if (player_color) row.player_color = *player_color;
    rectangle2d bounds;
    get_dialog_item_bounds(dialog, item_id, &bounds);
    const int16_t item_width = int16_t(bounds.right - bounds.left);
    switch (type) {
    case _motd_chat_message_type:
        append_chat_text_wrapped(dialog, item_id, &row, text, int16_t(item_width - CHAT_MOTD_ROOM), true);
        break;
    case _normal_chat_message_type:
    case _directed_chat_message_type:
    case _team_chat_message_type: {
        // Another player's ordinary line does not pull the list down for someone reading further
        // up; the local player's lines and directed or team lines do.
        bool follow = type != _normal_chat_message_type || from_local_player;
        // In an item 500 wide a player's line wraps at 378 and a message of the day at 476.
        append_chat_text_wrapped(dialog, item_id, &row, text, int16_t(item_width - CHAT_NAME_TAG_ROOM), follow);
        break;
    }
    default: halt(); break;
    }
}

void reset_chat_text(dialog_data *dialog, int16_t item_id)
{
    bitmap_empty_list(dialog, item_id);
}

intptr_t chat_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_new_verb) {
        const auto *create = static_cast<const param_control_new_verb *>(parameters);
        // Edited in a copy so that the caller's record stays as it is; the assignment below drops
        // the flags the file gave.
        file_control_data definition = *create->definition;
        definition.flags = _list_draws_from_bottom_flag;
        param_control_new_verb adjusted = {&definition, create->text};
        return list_control_def_proc(verb, dialog, item_id, &adjusted);
    }
    if (verb == _control_new_completion_verb) {
        bitmap_set_list_draw_proc(dialog, item_id, draw_chat_list_proc);
        // Two more than the height the list chose; the draw proc takes one of them off the top.
        bitmap_set_list_line_height(dialog, item_id, int16_t(bitmap_get_list_line_height(dialog, item_id) + 2));
        bitmap_set_list_flag(dialog, item_id, word(_list_can_be_focused_flag | _list_has_shaded_background_flag),
            false);
        bitmap_set_list_flag(dialog, item_id, _list_scrollbars_have_background_flag, true);
        bitmap_set_list_gutters(dialog, item_id, CHAT_LIST_HORIZONTAL_GUTTER, CHAT_LIST_VERTICAL_GUTTER);
        bitmap_set_list_maximum_row_count(dialog, item_id, MAXIMUM_LINES_OF_CHAT_TEXT);
        return 0;
    }
    return list_control_def_proc(verb, dialog, item_id, parameters);
}

} // namespace vesk
