// dialog_art_writer.cpp: the art of the dialog elements collection, drawn in code: a nine-part bevelled frame, the
// dialog colours as a row of swatches, the controls' parts, and the palette all of them draw from.

#include "content/dialog_art_writer.h"

namespace vesk {

namespace {

// Palette indexes of the frame.
enum : byte {
    _art_black,
    _art_face,      // the centre's ground
    _art_face_dark, // its weave
    _art_highlight,
    _art_light,
    _art_shadow,
    _art_dark_shadow,
    _art_edge,
    // Both the length of the frame's part of the palette and the offset of the dialog colours
    // behind it: a frame colour added before this line moves the palette index of every dialog
    // colour up by one.
    NUMBER_OF_FRAME_COLORS
};

// Row i is the colour of enumerator i above, so the two lists must change together. A row left out
// would not stop the build: the language zero-fills the end of the array, and the last colour
// would turn black.
constexpr rgb_color frame_colors[NUMBER_OF_FRAME_COLORS] = {
    {0, 0, 0, 0},
    {0x3000, 0x3400, 0x3C00, 0},
    {0x2A00, 0x2E00, 0x3600, 0},
    {0xD800, 0xD000, 0xB000, 0},
    {0x8C00, 0x8800, 0x7800, 0},
    {0x1C00, 0x1C00, 0x2400, 0},
    {0x0C00, 0x0C00, 0x1000, 0},
    {0x5800, 0x5000, 0x3C00, 0},
};

// The position of a row is its dialog colour number, which dialog_art_color_index turns into a
// palette index. Reordering rows recolours whatever is drawn with those numbers.
constexpr rgb_color dialog_colors[NUMBER_OF_DIALOG_ART_COLORS] = {
    {0xEF00, 0x9200, 0x0E00, 0}, // static text
    {0xFFFF, 0xFFFF, 0xFFFF, 0}, // edit text
    {0xF400, 0xE000, 0xA000, 0}, // button text
    {0xE000, 0xE000, 0xD000, 0}, // list enabled text
    {0x7000, 0x7000, 0x7000, 0}, // list disabled text
    {0xFF00, 0x3000, 0x2000, 0}, // list warning text
    {0x4000, 0x6000, 0xA000, 0}, // list highlight
    {0xFFFF, 0xFFFF, 0x8000, 0}, // list highlighted text
    {0x2000, 0xB000, 0x3000, 0}, // progress bar
    {0xFFFF, 0xD000, 0x2000, 0}, // focus box
    {0xE800, 0xD800, 0xB800, 0}, // checkbox text
    {0xE800, 0xD800, 0xB800, 0}, // radio text
};

// The bevel's 8 pixels across its depth, outermost first: light above and left, shadow below and right.
constexpr byte lit_edge[DIALOG_BEVEL_PART_SIZE] = {_art_edge, _art_highlight, _art_light, _art_light, _art_edge,
    _art_face, _art_face, _art_face};
// Depths 5 to 7 are plain face in both tables, so only the outer five pixels of a part show a
// bevel and its inner side runs into the centre's ground.
constexpr byte shaded_edge[DIALOG_BEVEL_PART_SIZE] = {_art_dark_shadow, _art_shadow, _art_edge, _art_edge, _art_shadow,
    _art_face, _art_face, _art_face};

// depth: how far in from the frame's outside edge; shaded: the bottom or right edge.
byte edge_pixel(int depth, bool shaded)
{
    // depth is not checked: it has to lie in 0 to DIALOG_BEVEL_PART_SIZE - 1, which the distances
    // in dialog_bevel_part do.
    return shaded ? shaded_edge[depth] : lit_edge[depth];
}

} // namespace

// Frame colours first, dialog colours straight after, 8 + 12 = 20 entries. dialog_art_color_index
// relies on this order.
std::vector<rgb_color> dialog_art_palette()
{
    std::vector<rgb_color> palette(frame_colors, frame_colors + NUMBER_OF_FRAME_COLORS);
    palette.insert(palette.end(), dialog_colors, dialog_colors + NUMBER_OF_DIALOG_ART_COLORS);
    return palette;
}

// Points at the static table itself, so the caller frees nothing. It is indexed by dialog colour
// number from 0, not by palette index.
const rgb_color *dialog_art_colors()
{
    return dialog_colors;
}

// Dialog colour 0 is palette index 8 and colour 11 is index 19. The argument is not range checked.
byte dialog_art_color_index(int16_t color_index)
{
    return byte(NUMBER_OF_FRAME_COLORS + color_index);
}

// Starts each pixel as the centre's weave and lets the parts with an outer edge overwrite it by
// distance from that edge. Part 0 matches no case and keeps the weave, as would a number above 8.
content_bitmap dialog_bevel_part(int16_t part)
{
    constexpr int N = DIALOG_BEVEL_PART_SIZE;
    content_bitmap bitmap;
    bitmap.width = bitmap.height = N;
    bitmap.logical_bit_depth = 8;
    bitmap.pixels.resize(N * N);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // The weave is diagonal lines four pixels apart. Since 8 is a multiple of 4, the lines
            // carry on unbroken when the centre part is repeated side by side or stacked.
            byte pixel = (x + y) % 4 == 0 ? _art_face_dark : _art_face;
            // Distances from the outer edges this part touches; the nearer one decides.
            int from_top = y, from_left = x, from_bottom = N - 1 - y, from_right = N - 1 - x;
            switch (part) {
            case 1: pixel = from_top < from_left ? edge_pixel(from_top, false) : edge_pixel(from_left, false); break;
            // At this corner and the next a lit edge meets a shaded one, so the tie on the
            // diagonal matters: <= gives it to the top here and to the bottom in part 3. For x =
            // 5, y = 2 both distances are 2, and the pixel is lit_edge[2], _art_light, rather than
            // shaded_edge[2], _art_edge. In parts 1 and 4 both edges use the same table, so a tie
            // gives the same pixel either way.
            case 2: pixel = from_top <= from_right ? edge_pixel(from_top, false) : edge_pixel(from_right, true); break;
            case 3:
                pixel = from_bottom <= from_left ? edge_pixel(from_bottom, true) : edge_pixel(from_left, false);
                break;
            case 4:
                pixel = from_bottom < from_right ? edge_pixel(from_bottom, true) : edge_pixel(from_right, true);
                break;
            case 5: pixel = edge_pixel(from_top, false); break;
            case 6: pixel = edge_pixel(from_left, false); break;
            case 7: pixel = edge_pixel(from_bottom, true); break;
            case 8: pixel = edge_pixel(from_right, true); break;
            }
            bitmap.pixels[size_t(y * N + x)] = pixel;
        }
    }
    return bitmap;
}

// The position in the vector is the part number, which becomes the frame number of the dialog
// background sequence through one_view.
std::vector<content_bitmap> dialog_bevel_parts()
{
    std::vector<content_bitmap> parts;
    for (int16_t part = 0; part < 9; ++part) parts.push_back(dialog_bevel_part(part));
    return parts;
}

content_bitmap dialog_color_swatches()
{
    content_bitmap bitmap;
    bitmap.width = NUMBER_OF_DIALOG_ART_COLORS;
    bitmap.height = 1;
    bitmap.logical_bit_depth = 8;
    // The pixels are palette indexes 8 to 19 in order, so the row holds the dialog colours only
    // through the palette it is stored with.
    for (int16_t i = 0; i < NUMBER_OF_DIALOG_ART_COLORS; ++i) bitmap.pixels.push_back(dialog_art_color_index(i));
    return bitmap;
}

// ---------- the controls' art

namespace {

// Pixels of a canvas: an 8-bit bitmap filled with one index.
content_bitmap canvas(int16_t width, int16_t height, byte fill)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.logical_bit_depth = 8;
    bitmap.pixels.assign(size_t(width) * size_t(height), fill);
    return bitmap;
}

// Pixels outside the bitmap are dropped silently. The shapes below may therefore run over an edge,
// and the selected tab depends on it to lose its lower border.
void put(content_bitmap &bitmap, int x, int y, byte pixel)
{
    if (x >= 0 && y >= 0 && x < bitmap.width && y < bitmap.height) bitmap.pixels[size_t(y * bitmap.width + x)] = pixel;
}

// right and bottom are exclusive, so fill(b, 0, 0, 1, h, p) paints one column. A rectangle with
// right <= left or bottom <= top paints nothing.
void fill(content_bitmap &bitmap, int left, int top, int right, int bottom, byte pixel)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) put(bitmap, x, y, pixel);
}

// A raised box, lit from the top left; pressed, it is sunken and its face darker.
void bevel_box(content_bitmap &bitmap, int left, int top, int right, int bottom, bool pressed)
{
    // Clears the whole rectangle first, so anything drawn on the face, such as a glyph or a
    // stripe, has to come after bevel_box.
    fill(bitmap, left, top, right, bottom, pressed ? _art_face_dark : _art_face);
    // Pressing swaps the lit and shaded colours of both one-pixel rings, which turns the raised
    // box into a sunken one without a second drawing path.
    byte outer_lit = pressed ? _art_dark_shadow : _art_highlight, inner_lit = pressed ? _art_shadow : _art_light;
    byte outer_shaded = pressed ? _art_highlight : _art_dark_shadow, inner_shaded = pressed ? _art_light : _art_shadow;
    for (int x = left; x < right; ++x) {
        put(bitmap, x, top, outer_lit);
        put(bitmap, x, bottom - 1, outer_shaded);
        if (x > left && x < right - 1) {
            put(bitmap, x, top + 1, inner_lit);
            put(bitmap, x, bottom - 2, inner_shaded);
        }
    }
    // The columns go over the ends of the rows just drawn, so the conditions here settle the
    // corners: the top right stays lit and the bottom left stays shaded. The inner ring, one pixel
    // further in, follows the same rule.
    for (int y = top; y < bottom; ++y) {
        put(bitmap, left, y, y == bottom - 1 ? outer_shaded : outer_lit);
        put(bitmap, right - 1, y, y == top ? outer_lit : outer_shaded);
        if (y > top && y < bottom - 1) {
            put(bitmap, left + 1, y, y == bottom - 2 ? inner_shaded : inner_lit);
            put(bitmap, right - 2, y, y == top + 1 ? inner_lit : inner_shaded);
        }
    }
}

// A solid triangle of height rows pointing up or down, centred on cx, its flat side at base_y.
void triangle(content_bitmap &bitmap, int cx, int base_y, int height, bool up, byte pixel)
{
    // Row 0 is the flat side, 2 * height - 1 pixels wide, and each further row loses one pixel at
    // both ends until the tip is a single pixel. Height 5 at cx = 7 spans x 3 to 11 at base_y and
    // only x 7 four rows on.
    for (int row = 0; row < height; ++row) {
        int y = up ? base_y - row : base_y + row;
        int half = height - 1 - row;
        for (int x = cx - half; x <= cx + half; ++x) put(bitmap, x, y, pixel);
    }
}

// A button with an arrowhead at the end it points to, the middle left to its label.
content_bitmap dialog_arrow_button(bool to_the_right, int16_t view, bool pressed)
{
    content_bitmap bitmap = dialog_button(DIALOG_ARROW_BUTTON_WIDTH, view, pressed);
    // The tip is at x = 35 pointing right and at x = 4 pointing left, and the columns grow from 1
    // to 7 pixels away from it. The arrow takes rows 7 to 13, which keeps it clear of the lit line
    // that dialog_button draws at row 15.
    const int tip = to_the_right ? DIALOG_ARROW_BUTTON_WIDTH - 5 : 4, middle = DIALOG_BUTTON_HEIGHT / 2;
    for (int column = 0; column < 4; ++column) {
        const int x = to_the_right ? tip - column : tip + column;
        for (int y = middle - column; y <= middle + column; ++y) put(bitmap, x, y, _art_highlight);
    }
    return bitmap;
}

// The glyph colour of a scroll bar view: lit, lit, greyed.
byte glyph_of_view(int16_t view)
{
    return view == 2 ? _art_edge : _art_highlight;
}

content_bitmap popup_background_part(int16_t part)
{
    // The popup's frame is the dialog's, sunken: its lit and shaded edges trade places.
    content_bitmap bitmap = dialog_bevel_part(part);
    // Each pixel is looked up once and replaced once, so the two swaps cannot undo each other.
    // _art_edge and the face colours have no case and stay, which leaves the outermost lit line as
    // it was.
    for (byte &pixel : bitmap.pixels) {
        switch (pixel) {
        case _art_highlight: pixel = _art_dark_shadow; break;
        case _art_light: pixel = _art_shadow; break;
        case _art_shadow: pixel = _art_light; break;
        case _art_dark_shadow: pixel = _art_highlight; break;
        default: break;
        }
    }
    return bitmap;
}

} // namespace

// view 1 draws the pressed look and view 2 greys the glyphs. frame indexes the heights table
// unchecked, so it must be 0 to 6. Frames 3 to 6 are slices of a thumb that carry the same lit
// left and dark right column, so that they join when stacked.
content_bitmap dialog_scroll_bar_part(int16_t view, int16_t frame)
{
    constexpr int16_t W = SCROLL_ART_WIDTH;
    static constexpr int16_t heights[NUMBER_OF_SCROLL_ART_FRAMES] = {14, 14, 14, 4, 4, 8, 1};
    int16_t height = heights[frame];
    bool pressed = view == 1;
    byte glyph = glyph_of_view(view);
    content_bitmap bitmap = canvas(W, height, _art_face);
    switch (frame) {
    case 0:
    case 1:
        bevel_box(bitmap, 0, 0, W, height, pressed);
        // pressed counts as 0 or 1 here and moves the glyph one pixel right and down along with
        // the sunken box. Unpressed, the up arrow has its flat side at row 9 and its tip at row 5;
        // the down arrow runs from row 4 to row 8.
        triangle(bitmap, W / 2 - 1 + pressed, frame == 0 ? 9 + pressed : 4 + pressed, 5, frame == 0, glyph);
        break;
    case 2: bevel_box(bitmap, 0, 0, W, height, pressed); break;
    case 3: // the thumb's top: its lit edge, and the sides carried on
        fill(bitmap, 0, 0, W, height, pressed ? _art_face_dark : _art_face);
        fill(bitmap, 0, 0, W, 1, _art_highlight);
        fill(bitmap, 0, 0, 1, height, _art_highlight);
        // Drawn last, so the dark right side also takes the end of the lit top row.
        fill(bitmap, W - 1, 0, W, height, _art_dark_shadow);
        break;
    case 4:
        fill(bitmap, 0, 0, W, height, pressed ? _art_face_dark : _art_face);
        fill(bitmap, 0, height - 1, W, height, _art_dark_shadow);
        fill(bitmap, 0, 0, 1, height, _art_highlight);
        fill(bitmap, W - 1, 0, W, height, _art_dark_shadow);
        break;
    case 5: // three grip lines at the thumb's middle
        fill(bitmap, 0, 0, W, height, pressed ? _art_face_dark : _art_face);
        // With a height of 8 the lines fall on rows 1, 4 and 7, each from x = 4 to x = 11. The
        // count of three follows from that height.
        for (int y = 1; y < height; y += 3) fill(bitmap, 4, y, W - 4, y + 1, glyph);
        fill(bitmap, 0, 0, 1, height, _art_highlight);
        fill(bitmap, W - 1, 0, W, height, _art_dark_shadow);
        break;
    default:
        fill(bitmap, 0, 0, 1, height, _art_highlight);
        fill(bitmap, W - 1, 0, W, height, _art_dark_shadow);
        break;
    }
    return bitmap;
}

// Only view 1 adds something; any other view gives the plain button. The lit line is at row 15
// from x = 4 to x = width - 5, inside both bevel rings, and does not move when the button is
// pressed.
content_bitmap dialog_button(int16_t width, int16_t view, bool pressed)
{
    content_bitmap bitmap = canvas(width, DIALOG_BUTTON_HEIGHT, _art_face);
    bevel_box(bitmap, 0, 0, width, DIALOG_BUTTON_HEIGHT, pressed);
    // A lit button carries a line in the focus colour under its text.
    if (view == 1)
        fill(bitmap, 4, DIALOG_BUTTON_HEIGHT - 5, width - 4, DIALOG_BUTTON_HEIGHT - 4,
            dialog_art_color_index(_dialog_color_focus_box));
    return bitmap;
}

content_bitmap dialog_lobby_team_button(int16_t view, bool pressed)
{
    content_bitmap bitmap = dialog_button(DIALOG_LOBBY_TEAM_BUTTON_WIDTH, view, pressed);
    // Painted after dialog_button, whose bevel fill would cover it. The stripe takes rows 3 and 4,
    // below the two bevel rows and above the lit line at row 15, so a lit button shows both.
    fill(bitmap, LOBBY_TEAM_STRIPE_INSET, LOBBY_TEAM_STRIPE_TOP,
        DIALOG_LOBBY_TEAM_BUTTON_WIDTH - LOBBY_TEAM_STRIPE_INSET, LOBBY_TEAM_STRIPE_BOTTOM,
        dialog_art_color_index(_dialog_color_progress_bar));
    return bitmap;
}

content_bitmap dialog_check_mark(bool radio, int16_t view, bool pressed)
{
    constexpr int N = 14;
    content_bitmap bitmap = canvas(N, N, _art_face);
    byte mark = dialog_art_color_index(radio ? _dialog_color_radio_text : _dialog_color_checkbox_text);
    if (!radio) {
        // The box is sunken in every state. A press shows only in the 10 x 10 inside, which goes
        // from _art_dark_shadow to the paler _art_edge.
        bevel_box(bitmap, 0, 0, N, N, true);
        fill(bitmap, 2, 2, N - 2, N - 2, pressed ? _art_edge : _art_dark_shadow);
        if (view == 1) {
            // A tick: down to the lower middle, then up to the top right.
            for (int i = 0; i < 4; ++i) fill(bitmap, 3 + i, 6 + i, 5 + i, 8 + i, mark);
            // Both strokes are chains of 2 x 2 blocks. The first goes from (3, 6) to the block at
            // (6, 9), and the second climbs from (7, 8) to the block at (11, 4).
            for (int i = 0; i < 5; ++i) fill(bitmap, 7 + i, 8 - i, 9 + i, 10 - i, mark);
        }
        return bitmap;
    }
    // A ring, lit above and shaded below, with a dot when set.
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // The centre lies between pixels 6 and 7, so the circle is symmetric in the 14 x 14
            // canvas. Distances stay squared: beyond 49 the face remains, above 30 is the ring,
            // below 7 the dot. At (0, 0) d2 is 84.5, outside; at (1, 6) it is 30.5, on the ring;
            // at (4, 6) it is 6.5, in the dot.
            double dx = x - 6.5, dy = y - 6.5, d2 = dx * dx + dy * dy;
            if (d2 > 49.0) continue;
            byte pixel = pressed ? _art_edge : _art_dark_shadow;
            // The half towards the top left gets the shadow and the other half the highlight, the
            // way bevel_box colours a pressed box.
            if (d2 > 30.0) pixel = dx + dy < 0 ? _art_shadow : _art_highlight;
            if (view == 1 && d2 < 7.0) pixel = mark;
            put(bitmap, x, y, pixel);
        }
    }
    return bitmap;
}

content_bitmap dialog_link_button(bool down)
{
    constexpr int N = 20;
    content_bitmap bitmap = canvas(N, N, _art_face);
    bevel_box(bitmap, 0, 0, N, N, down);
    // Two links of a chain across the face.
    byte link = dialog_art_color_index(_dialog_color_list_highlight);
    int shift = down ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        // Each link is an outline 7 wide and 6 high. The step of 6 makes the second start on the
        // first one's last column, x = 10 when up, so the two share that side. Pressed, both move
        // one pixel right and down.
        int left = 4 + 6 * i + shift, top = 7 + shift;
        fill(bitmap, left, top, left + 7, top + 1, link);
        fill(bitmap, left, top + 5, left + 7, top + 6, link);
        fill(bitmap, left, top, left + 1, top + 6, link);
        fill(bitmap, left + 6, top, left + 7, top + 6, link);
    }
    return bitmap;
}

// The outer index is the frame (0 up, 1 pressed) and the inner one the view, the layout
// add_sequence expects. draw is called four times, once for each pair.
std::vector<std::vector<content_bitmap>> dialog_button_frames(
    const std::function<content_bitmap(int16_t view, bool pressed)> &draw)
{
    std::vector<std::vector<content_bitmap>> frames(2);
    for (int16_t view = 0; view < 2; ++view) {
        frames[0].push_back(draw(view, false));
        frames[1].push_back(draw(view, true));
    }
    return frames;
}

std::vector<std::vector<content_bitmap>> dialog_button_frames(int16_t width)
{
    return dialog_button_frames([width](int16_t view, bool pressed) { return dialog_button(width, view, pressed); });
}

content_collection dialog_elements_collection(int16_t scroll_bar_frame_count)
{
    content_collection collection;
    collection.colors = dialog_art_palette();
    // The link buttons are addressed by bitmap index: whichever art comes first leaves those two places to them.
    auto add_bitmap = [&](const std::string &name, const content_bitmap &bitmap) {
        // Loops because placing a link button moves the next index on, and that index has to be
        // tested again before the caller's art is added. With 56 bitmaps present, link up takes 56
        // and the art 57; the next call finds 58, puts link down there and its own art at 59.
        // Sequence art has to come through here, or it could land on a reserved index.
        for (;;) {
            int16_t next = int16_t(collection.bitmaps.size());
            if (next == DIALOG_LINK_BUTTON_UP_BITMAP)
                collection.bitmaps.push_back({"link up", dialog_link_button(false)});
            else if (next == DIALOG_LINK_BUTTON_DOWN_BITMAP)
                collection.bitmaps.push_back({"link down", dialog_link_button(true)});
            else break;
        }
        return add_centred_bitmap(collection, name, bitmap);
    };
    // frames[f][v]: frame f of view v.
    auto add_sequence = [&](const char *name, const std::vector<std::vector<content_bitmap>> &frames) {
        add_bitmap_sequence(collection, name, frames, add_bitmap);
    };
    // Turns a list of n bitmaps into n frames of one view each. To get several views of a single
    // frame, as the slider does, the nested vector is built by hand.
    auto one_view = [](const std::vector<content_bitmap> &bitmaps) {
        std::vector<std::vector<content_bitmap>> frames;
        for (const content_bitmap &bitmap : bitmaps) frames.push_back({bitmap});
        return frames;
    };
    auto button_frames = [](const std::function<content_bitmap(int16_t view, bool pressed)> &draw) {
        return dialog_button_frames(draw);
    };
    auto button_of_width = [](int16_t width) { return dialog_button_frames(width); };

    // Every pass makes exactly one add_sequence call, so a sequence's position is its enumerator.
    // A case that added none or two would shift all the sequences after it.
    for (int16_t i = 0; i < NUMBER_OF_DIALOG_ELEMENTS_SEQUENCES; ++i) {
        switch (i) {
        case DIALOG_ELEMENTS_SCROLL_BAR_SEQUENCE: {
            // The count has to be between 0 and NUMBER_OF_SCROLL_ART_FRAMES: a larger one would
            // index past the heights table in dialog_scroll_bar_part, and a negative one would
            // become a huge size.
            std::vector<std::vector<content_bitmap>> frames(static_cast<size_t>(scroll_bar_frame_count));
            for (int16_t f = 0; f < scroll_bar_frame_count; ++f)
                for (int16_t v = 0; v < NUMBER_OF_SCROLL_ART_VIEWS; ++v)
                    frames[size_t(f)].push_back(dialog_scroll_bar_part(v, f));
            add_sequence("scroll bar", frames);
            break;
        }
        case DIALOG_ELEMENTS_CHECKBOX_SEQUENCE:
            add_sequence("checkbox",
                button_frames([](int16_t view, bool pressed) { return dialog_check_mark(false, view, pressed); }));
            break;
        case DIALOG_ELEMENTS_RADIO_BUTTON_SEQUENCE:
            add_sequence("radio button",
                button_frames([](int16_t view, bool pressed) { return dialog_check_mark(true, view, pressed); }));
            break;
        case DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE:
            add_sequence("medium button", button_of_width(DIALOG_MEDIUM_BUTTON_WIDTH));
            break;
        case DIALOG_ELEMENTS_SCROLL_TRACK_SEQUENCE: {
            // A checkerboard with even sides, so its pattern continues without a seam when the
            // track is repeated.
            content_bitmap track = canvas(SCROLL_ART_WIDTH, 16, _art_shadow);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < SCROLL_ART_WIDTH; ++x)
                    if ((x + y) % 2 == 0) put(track, x, y, _art_dark_shadow);
            add_sequence("scroll track", one_view({track}));
            break;
        }
        case DIALOG_ELEMENTS_BACKGROUND_SEQUENCE:
            add_sequence("dialog background", one_view(dialog_bevel_parts()));
            break;
        case DIALOG_ELEMENTS_POPUP_BACKGROUND_SEQUENCE: {
            std::vector<content_bitmap> parts;
            for (int16_t part = 0; part < 9; ++part) parts.push_back(popup_background_part(part));
            add_sequence("popup background", one_view(parts));
            break;
        }
        case DIALOG_ELEMENTS_POPUP_ICON_SEQUENCE: {
            content_bitmap icon = canvas(12, 8, _art_face);
            // Rows 1 to 6, from 11 pixels wide at x 0 to 10 down to one at x = 5.
            triangle(icon, 5, 1, 6, false, _art_highlight);
            add_sequence("popup icon", one_view({icon}));
            break;
        }
        case DIALOG_ELEMENTS_SHORT_BUTTON_SEQUENCE:
            add_sequence("short button", button_of_width(DIALOG_SHORT_BUTTON_WIDTH));
            break;
        case DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE:
            add_sequence("long button", button_of_width(DIALOG_LONG_BUTTON_WIDTH));
            break;
        case DIALOG_ELEMENTS_COLORS_SEQUENCE: add_sequence("dialog colors", one_view({dialog_color_swatches()})); break;
        case DIALOG_ELEMENTS_SLIDER_SEQUENCE: {
            std::vector<std::vector<content_bitmap>> frames(1);
            // One frame with three views: plain, pressed and greyed. Only view 1 sinks the box,
            // and only view 2 changes the mark's colour through glyph_of_view.
            for (int16_t view = 0; view < 3; ++view) {
                content_bitmap thumb = canvas(16, 16, _art_face);
                bevel_box(thumb, 0, 0, 16, 16, view == 1);
                fill(thumb, 7, 3, 9, 13, glyph_of_view(view));
                frames[0].push_back(thumb);
            }
            add_sequence("slider thumb", frames);
            break;
        }
        case DIALOG_ELEMENTS_DOUBLE_ARROW_SEQUENCE: {
            // Idle, the upper arrow pressed, the lower arrow pressed: two arrows stacked.
            std::vector<content_bitmap> states;
            for (int16_t state = 0; state < 3; ++state) {
                content_bitmap arrows = canvas(14, 20, _art_face);
                bevel_box(arrows, 0, 0, 14, 10, state == 1);
                bevel_box(arrows, 0, 10, 14, 20, state == 2);
                // The upper arrow fills rows 3 to 6 and the lower one rows 13 to 16, each inside
                // its own box of 10 rows. They stay put when pressed; only the box around them
                // changes.
                triangle(arrows, 6, 6, 4, true, _art_highlight);
                triangle(arrows, 6, 13, 4, false, _art_highlight);
                states.push_back(arrows);
            }
            add_sequence("double arrow", one_view(states));
            break;
        }
        case DIALOG_ELEMENTS_TAB_SEQUENCE: {
            // Frame 0 the selected tab, open at its foot; frame 1 the others, closed and darker.
            std::vector<content_bitmap> tabs;
            for (int16_t selected = 1; selected >= 0; --selected) {
                content_bitmap tab = canvas(80, DIALOG_BUTTON_HEIGHT, _art_black);
                // The selected tab's box ends two rows below the canvas, at 22 for a height of 20,
                // so put drops both rows of its lower border and the foot stays open. The others
                // start at row 3, leaving three black rows above them, and use the pressed colours
                // for the darker look.
                bevel_box(tab, 0, selected ? 0 : 3, 80, DIALOG_BUTTON_HEIGHT + (selected ? 2 : 0), !selected);
                tabs.push_back(tab);
            }
            add_sequence("tab", one_view(tabs));
            break;
        }
        case DIALOG_ELEMENTS_TO_ACTIVE_ARROW_SEQUENCE:
            add_sequence("to active",
                button_frames([](int16_t view, bool pressed) { return dialog_arrow_button(true, view, pressed); }));
            break;
        case DIALOG_ELEMENTS_TO_INACTIVE_ARROW_SEQUENCE:
            add_sequence("to inactive",
                button_frames([](int16_t view, bool pressed) { return dialog_arrow_button(false, view, pressed); }));
            break;
        case DIALOG_ELEMENTS_SOUND_OUTPUT_SEQUENCE:
            add_sequence("sound output", button_of_width(DIALOG_SOUND_OUTPUT_BUTTON_WIDTH));
            break;
        case DIALOG_ELEMENTS_LOBBY_TEAM_SEQUENCE:
            add_sequence("lobby team button",
                button_frames([](int16_t view, bool pressed) { return dialog_lobby_team_button(view, pressed); }));
            break;
        case DIALOG_ELEMENTS_LIT_HELP_SEQUENCE: add_sequence("help", button_of_width(DIALOG_HELP_BUTTON_WIDTH)); break;
        // Reached by 9, 10 and 12, which have no enumerator. The empty sequence holds the place so
        // that 11 and 13 onwards keep their indexes.
        default: add_sequence("reserved", {}); break;
        }
    }
    // add_bitmap places a link button only when more art follows it, so a collection with too
    // little art would lack one or both. This fills up to index 58 with 1 x 1 bitmaps and puts the
    // link buttons at 56 and 58. With 59 or more bitmaps it does nothing.
    while (collection.bitmaps.size() <= size_t(DIALOG_LINK_BUTTON_DOWN_BITMAP)) {
        int16_t next = int16_t(collection.bitmaps.size());
        if (next == DIALOG_LINK_BUTTON_UP_BITMAP) collection.bitmaps.push_back({"link up", dialog_link_button(false)});
        else if (next == DIALOG_LINK_BUTTON_DOWN_BITMAP)
            collection.bitmaps.push_back({"link down", dialog_link_button(true)});
        else collection.bitmaps.push_back({"unused", canvas(1, 1, _art_black)});
    }
    return collection;
}

content_tag dialog_elements_collection_tag()
{
    return make_collection_tag(INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, "dialog elements",
        dialog_elements_collection());
}

content_tag dialog_elements_collection_tag_with_fixed_thumb()
{
    // One frame short of the full set leaves out frame 6, the filler, since frames are added from
    // 0 upwards. The tag id and name are the same as in dialog_elements_collection_tag.
    return make_collection_tag(INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, "dialog elements",
        dialog_elements_collection(NUMBER_OF_SCROLL_ART_FRAMES - 1));
}

} // namespace vesk
