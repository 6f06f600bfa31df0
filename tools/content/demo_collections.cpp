// demo_collections.cpp: the demo game's sprite collections, drawn by code: scenery, a unit and stains.

#include "content/demo_collections.h"

#include <cmath>
#include <functional>
#include <string>

#include "world/objects.h"

namespace vesk {

std::vector<rgb_color> sprite_palette()
{
    std::vector<rgb_color> colors(CLOAK + RAMP);
    for (int i = 0; i < RAMP; ++i) {
        uint16_t level = uint16_t(0x1000 + i * 0xE00);
        colors[size_t(GREY + i)] = {level, level, level, 0};
        colors[size_t(GREEN + i)] = {uint16_t(level / 4), level, uint16_t(level / 4), 0};
        colors[size_t(BROWN + i)] = {uint16_t(level * 3 / 4), uint16_t(level / 2), uint16_t(level / 4), 0};
        colors[size_t(RED + i)] = {level, uint16_t(level / 8), uint16_t(level / 8), 0};
        colors[size_t(CLOAK + i)] = {uint16_t(level / 5), uint16_t(level / 3), level, 0};
    }
    return colors;
}

// A filled ellipse of a colour ramp, lit from the upper left.
void draw_ellipse(content_bitmap *bitmap, double cx, double cy, double rx, double ry, byte ramp)
{
    for (int16_t y = 0; y < bitmap->height; ++y) {
        for (int16_t x = 0; x < bitmap->width; ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double d = dx * dx + dy * dy;
            if (d > 1.0) continue;
            int shade = int((1.0 - d) * 8 + (-dx - dy) * 4 + 4);
            shade = shade < 1 ? 1 : shade > RAMP - 1 ? RAMP - 1 : shade;
            bitmap->pixels[size_t(y * bitmap->width + x)] = byte(ramp + shade);
        }
    }
}

content_bitmap blank(int16_t width, int16_t height)
{
    return {width, height, 0, 8, _8bit_encoding, std::vector<byte>(size_t(width) * size_t(height), 0)};
}

// A grey shadow of an ellipse, for the shadow maps.
static content_bitmap shadow(int16_t width, int16_t height)
{
    content_bitmap bitmap = blank(width, height);
    draw_ellipse(&bitmap, width / 2.0, height / 2.0, width / 2.0, height / 2.0, GREY);
    for (byte &pixel : bitmap.pixels) pixel = pixel ? byte(GREY + 2) : byte(0);
    return bitmap;
}

int16_t add_bitmap(content_collection *collection, const char *name, content_bitmap bitmap, bool run_length)
{
    collection->bitmaps.push_back({name, std::move(bitmap), run_length});
    return int16_t(collection->bitmaps.size() - 1);
}

int16_t add_instance(content_collection *collection, int16_t bitmap_index, stored_point2d registration,
    stored_point2d key_point)
{
    collection->instances.push_back({0, bitmap_index, registration, key_point});
    return int16_t(collection->instances.size() - 1);
}

int16_t add_shadow_map(content_collection *collection, const char *name, content_bitmap bitmap, uint32_t flags)
{
    int16_t width = bitmap.width, height = bitmap.height;
    int16_t bitmap_index = add_bitmap(collection, name, std::move(bitmap));
    collection->shadow_maps.push_back({flags, fixed(width / 2) << 16, fixed(height / 2) << 16, bitmap_index});
    return int16_t(collection->shadow_maps.size() - 1);
}

content_sequence eight_view_sequence(const char *name, int16_t ticks_per_frame, fixed radius, fixed height)
{
    content_sequence sequence;
    sequence.name = name;
    sequence.flags = _sequence_has_frame_data_flag | _sequence_uses_mirroring_flag;
    sequence.number_of_views = 8;
    sequence.ticks_per_frame = ticks_per_frame;
    sequence.pixels_to_world = 0x2000;
    sequence.radius = radius;
    sequence.height1 = height;
    return sequence;
}

std::vector<int16_t> eight_views(content_collection *collection, const int16_t drawn[5], stored_point2d registration)
{
    std::vector<int16_t> views;
    for (int16_t view = 0; view < 8; ++view) {
        // A mirrored view gets its own instance; loading copies its source into it.
        int16_t source = drawn[view < 5 ? view : 8 - view];
        views.push_back(view < 5
                ? source
                : add_instance(collection, collection->instances[size_t(source)].bitmap_index, registration, {0, 0}));
    }
    return views;
}

// One-view sequence of one frame, with a shadow map under it.
void add_still(content_collection *collection, const char *name, content_bitmap bitmap, stored_point2d registration,
    fixed radius, fixed height)
{
    int16_t width = bitmap.width;
    int16_t index = add_bitmap(collection, name, std::move(bitmap), true);
    int16_t instance = add_instance(collection, index, registration, {registration.x, 0});
    int16_t shadow_map = add_shadow_map(collection, name, shadow(width, int16_t(width / 2)), 0);
    content_sequence sequence;
    sequence.name = name;
    sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
    sequence.pixels_to_world = 0x2000;
    sequence.radius = radius;
    sequence.height1 = height;
    sequence.frames.push_back({shadow_map, {instance}});
    collection->sequences.push_back(sequence);
}

// A light of a ramp's brightest shades: a disc brightest at its middle, for the light maps.
static content_bitmap light(int16_t size, int brightness)
{
    content_bitmap bitmap = blank(size, size);
    for (int16_t y = 0; y < size; ++y) {
        for (int16_t x = 0; x < size; ++x) {
            double dx = (x + 0.5) / (size / 2.0) - 1, dy = (y + 0.5) / (size / 2.0) - 1;
            double fall = 1.0 - std::sqrt(dx * dx + dy * dy);
            if (fall > 0) bitmap.pixels[size_t(y * size + x)] = byte(std::lround(fall * brightness));
        }
    }
    return bitmap;
}

// A torch on a post, turned like a unit: five drawn views of two flickering frames (its bracket swings round the
// post), three mirrored, each frame lighting the ground round it; then its glow, a transparent halo that pulses.
static void add_torch(content_collection *collection)
{
    content_sequence torch = eight_view_sequence("torch", 4, 4 << 16, 40 << 16);
    for (int16_t frame = 0; frame < 2; ++frame) {
        int16_t drawn[5];
        for (int16_t view = 0; view < 5; ++view) {
            content_bitmap body = blank(16, 40);
            double arm = (view - 2) * 2.0, flame = frame ? 3.0 : 4.0;
            draw_ellipse(&body, 8, 26, 1.5, 14, BROWN);
            draw_ellipse(&body, 8 + arm, 12, 2.5, 1.5, GREY);
            draw_ellipse(&body, 8 + arm, 11 - flame, flame * 0.7, flame * 1.4, RED);
            std::string name = "torch " + std::to_string(frame) + " " + std::to_string(view);
            drawn[view] = add_instance(collection, add_bitmap(collection, name.c_str(), std::move(body), true), {8, 39},
                {int16_t(8 + arm), 6});
        }
        std::string name = "torch light " + std::to_string(frame);
        int16_t light_map = add_shadow_map(collection, name.c_str(), light(24, frame ? 80 : 112),
            _shadow_is_light_map_flag);
        torch.frames.push_back({light_map, eight_views(collection, drawn, {8, 39})});
    }
    collection->sequences.push_back(torch);

    content_bitmap halo = blank(24, 24);
    draw_ellipse(&halo, 12, 12, 11, 11, RED);
    // Registered below its bitmap, so that it hangs round the flame, 40 units up.
    int16_t halo_instance = add_instance(collection, add_bitmap(collection, "torch glow", std::move(halo), true),
        {12, 44}, {12, 12});
    collection->instances[size_t(halo_instance)].flags = _bitmap_instance_transparent_flag;
    content_sequence glow;
    glow.name = "torch glow";
    glow.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
    glow.pixels_to_world = 0x2000;
    glow.transfer_mode = _transfer_mode_transparent_cycle;
    glow.transfer_period = 20;
    glow.frames.push_back({NONE, {halo_instance}});
    collection->sequences.push_back(glow);
}

// A handcart turned like a unit: five drawn views (its wheel swings round the box) and three mirrored, one frame,
// with a shadow under it.
static void add_cart(content_collection *collection)
{
    content_sequence cart = eight_view_sequence("cart", 1, 10 << 16, 16 << 16);
    int16_t drawn[5];
    for (int16_t view = 0; view < 5; ++view) {
        content_bitmap body = blank(28, 18);
        double wheel = (view - 2) * 4.0;
        draw_ellipse(&body, 14, 8, 12 - std::abs(view - 2) * 2.0, 5, BROWN);
        draw_ellipse(&body, 14 + wheel, 13, 3 + std::abs(view - 2) * 0.5, 4, GREY);
        std::string name = "cart " + std::to_string(view);
        drawn[view] = add_instance(collection, add_bitmap(collection, name.c_str(), std::move(body), true), {14, 17},
            {14, 4});
    }
    int16_t cart_shadow = add_shadow_map(collection, "cart shadow", shadow(28, 14), 0);
    cart.frames.push_back({cart_shadow, eight_views(collection, drawn, {14, 17})});
    collection->sequences.push_back(cart);
}

content_collection demo_scenery_collection()
{
    content_collection collection;
    collection.user_data_flags = _collection_can_be_used_for_scenery_flag;
    collection.colors = sprite_palette();
    for (int kind = 0; kind < 3; ++kind) {
        int16_t size = int16_t(24 + 8 * kind);
        content_bitmap tree = blank(size, int16_t(size * 2));
        draw_ellipse(&tree, size / 2.0, size * 1.6, size / 10.0, size * 0.45, BROWN);
        draw_ellipse(&tree, size / 2.0, size * 0.7, size / 2.0, size * 0.7, GREEN);
        std::string name = "tree " + std::to_string(kind + 1);
        add_still(&collection, name.c_str(), std::move(tree), {int16_t(size / 2), int16_t(size * 2 - 1)},
            fixed(size / 4) << 16, fixed(size * 2) << 16);
    }
    content_bitmap rock = blank(20, 14);
    draw_ellipse(&rock, 10, 8, 10, 6, GREY);
    add_still(&collection, "rock", std::move(rock), {10, 13}, 8 << 16, 12 << 16);
    add_torch(&collection);
    add_cart(&collection);
    return collection;
}

namespace {

enum class weapon { none, spear, bow, bomb };

// Where a unit's parts are in one frame, in pixels of a 28 × 36 bitmap standing on its bottom row. The hand is
// relative to the body's middle; angles are in radians, 0 pointing right and positive up.
struct unit_pose {
    double drop = 0;   // body and head lowered, as in a crouch (negative: off the ground)
    double lean = 0;   // body and head shifted sideways
    double stride = 0; // feet apart
    double hand_x = 5, hand_y = 0;
    double head_dx = 0;
    weapon held = weapon::none;
    double weapon_angle = 1.5708;
    double draw = 0; // a bow's string pulled back
};

constexpr int16_t POSE_WIDTH = 28, POSE_HEIGHT = 36;
constexpr stored_point2d POSE_REGISTRATION = {14, 35};

// A row of small dots from one point to another.
void draw_line(content_bitmap *bitmap, double x0, double y0, double x1, double y1, byte ramp)
{
    int steps = int(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
    for (int i = 0; i <= steps; ++i) {
        double t = double(i) / steps;
        draw_ellipse(bitmap, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.8, 0.8, ramp);
    }
}

// The figure of the walk, taller for its arms and weapon: feet, cloak, head, then the arm and what it holds. A
// view turns the figure by shifting its lean and its arm round the body.
content_bitmap draw_pose(const unit_pose &pose, int16_t view)
{
    content_bitmap body = blank(POSE_WIDTH, POSE_HEIGHT);
    double turn = (view - 2) * 1.5, middle = 14 + pose.lean + turn;
    double torso = 20 + pose.drop, head = 9 + pose.drop;
    draw_ellipse(&body, 14 - pose.stride, 31, 2.5, 4, BROWN);
    draw_ellipse(&body, 14 + pose.stride, 31, 2.5, 4, BROWN);
    draw_ellipse(&body, middle, torso, 6, 9 - pose.drop * 0.3, CLOAK);
    draw_ellipse(&body, middle + turn * 0.5 + pose.head_dx, head, 4, 4, RED);
    // The arm's side follows the view, so that it swings round the body as the unit turns.
    double side = view <= 2 ? 1.0 : 0.4;
    double hand_x = middle + pose.hand_x * side, hand_y = torso + pose.hand_y;
    draw_line(&body, middle + 3 * side, torso - 5, hand_x, hand_y, BROWN);
    double dx = std::cos(pose.weapon_angle), dy = -std::sin(pose.weapon_angle);
    switch (pose.held) {
    case weapon::none: break;
    case weapon::spear:
        draw_line(&body, hand_x - dx * 6, hand_y - dy * 6, hand_x + dx * 13, hand_y + dy * 13, BROWN);
        draw_ellipse(&body, hand_x + dx * 14, hand_y + dy * 14, 1.5, 1.5, GREY);
        break;
    case weapon::bow:
        // Held upright, bulging away from the body, its string pulled back towards it.
        for (int i = -5; i <= 5; ++i) {
            double t = i * 0.3;
            draw_ellipse(&body, hand_x + std::cos(t) * 3, hand_y + std::sin(t) * 6.5, 0.9, 0.9, BROWN);
        }
        draw_line(&body, hand_x, hand_y - 6.5, hand_x - pose.draw, hand_y, GREY);
        draw_line(&body, hand_x - pose.draw, hand_y, hand_x, hand_y + 6.5, GREY);
        break;
    case weapon::bomb:
        draw_ellipse(&body, hand_x + dx * 2, hand_y + dy * 2, 2.5, 2.5, GREY);
        draw_ellipse(&body, hand_x + dx * 2 + 1, hand_y + dy * 2 - 3, 0.9, 1.2, RED);
        break;
    }
    return body;
}

// An eight-view sequence of posed frames: five drawn views of each, three mirrored. The key point is the hand.
int16_t add_pose_sequence(content_collection *collection, const char *name, int16_t ticks_per_frame, int16_t frames,
    int16_t key_frame, const std::function<unit_pose(int16_t frame)> &pose_of)
{
    content_sequence sequence = eight_view_sequence(name, ticks_per_frame, 6 << 16, 28 << 16);
    sequence.key_frame = key_frame;
    for (int16_t frame = 0; frame < frames; ++frame) {
        unit_pose pose = pose_of(frame);
        int16_t drawn[5];
        for (int16_t view = 0; view < 5; ++view) {
            std::string bitmap_name = std::string(name) + " " + std::to_string(frame) + " " + std::to_string(view);
            int16_t bitmap = add_bitmap(collection, bitmap_name.c_str(), draw_pose(pose, view), true);
            double turn = (view - 2) * 1.5, side = view <= 2 ? 1.0 : 0.4;
            stored_point2d hand = {int16_t(std::lround(14 + pose.lean + turn + pose.hand_x * side)),
                int16_t(std::lround(20 + pose.drop + pose.hand_y))};
            drawn[view] = add_instance(collection, bitmap, POSE_REGISTRATION, hand);
        }
        sequence.frames.push_back({NONE, eight_views(collection, drawn, POSE_REGISTRATION)});
    }
    collection->sequences.push_back(sequence);
    return int16_t(collection->sequences.size() - 1);
}

// What each kind holds at rest: the soldier a spear upright, the archer a bow, the bomb thrower a bomb.
unit_pose armed(weapon held)
{
    unit_pose pose;
    pose.held = held;
    pose.hand_x = 6;
    pose.hand_y = 1;
    pose.weapon_angle = held == weapon::bow ? 0.0 : 1.5708;
    return pose;
}

// The sequences of the three kinds after the walk and the death, in the order of their indexes in the header.
void add_unit_poses(content_collection *collection)
{
    // The primary idles breathe: two frames, the body a pixel lower in the second.
    for (weapon held : {weapon::spear, weapon::bow, weapon::bomb}) {
        const char *name = held == weapon::spear ? "soldier idle" : held == weapon::bow ? "archer idle" : "bomber idle";
        add_pose_sequence(collection, name, 8, 2, 0, [held](int16_t frame) {
            unit_pose pose = armed(held);
            pose.drop = frame;
            return pose;
        });
    }
    // The secondary idle looks round with the arm at rest; the transitions turn the head there and back.
    add_pose_sequence(collection, "secondary idle", 10, 3, 0, [](int16_t frame) {
        unit_pose pose;
        pose.head_dx = frame == 1 ? -2 : 2;
        pose.hand_x = -2;
        pose.hand_y = 4;
        return pose;
    });
    add_pose_sequence(collection, "to secondary idle", 4, 2, 0, [](int16_t frame) {
        unit_pose pose;
        pose.head_dx = frame + 1;
        pose.hand_x = frame ? -2 : 3;
        pose.hand_y = 2 + 2 * frame;
        return pose;
    });
    add_pose_sequence(collection, "to primary idle", 4, 2, 0, [](int16_t frame) {
        unit_pose pose;
        pose.head_dx = 2 - frame;
        pose.hand_x = frame ? 3 : -2;
        pose.hand_y = 4 - 2 * frame;
        return pose;
    });
    add_pose_sequence(collection, "running", 2, 4, 1, [](int16_t frame) {
        unit_pose pose;
        pose.stride = std::sin(frame * 1.5708) * 5;
        pose.lean = 2;
        pose.drop = frame % 2 ? -1 : 1;
        pose.hand_x = -std::sin(frame * 1.5708) * 5;
        pose.hand_y = 2;
        return pose;
    });
    add_pose_sequence(collection, "turning", 3, 2, 0, [](int16_t frame) {
        unit_pose pose;
        pose.stride = frame ? 2 : -2;
        pose.head_dx = frame ? 1 : -1;
        return pose;
    });
    add_pose_sequence(collection, "blocking", 4, 2, 0, [](int16_t frame) {
        unit_pose pose;
        pose.drop = 2;
        pose.hand_x = 2;
        pose.hand_y = -4 - frame;
        pose.held = weapon::spear;
        pose.weapon_angle = 0.2;
        return pose;
    });
    add_pose_sequence(collection, "taking damage", 3, 3, 0, [](int16_t frame) {
        unit_pose pose;
        pose.lean = -2.0 * (3 - frame);
        pose.head_dx = -1.0 * (3 - frame);
        pose.hand_x = 7;
        pose.hand_y = -6 + 2 * frame;
        return pose;
    });
    add_pose_sequence(collection, "celebrating", 4, 4, 0, [](int16_t frame) {
        unit_pose pose;
        pose.drop = frame % 2 ? -3 : 0;
        pose.hand_x = 5;
        pose.hand_y = frame % 2 ? -16 : -11;
        return pose;
    });
    add_pose_sequence(collection, "taunting", 4, 4, 0, [](int16_t frame) {
        unit_pose pose;
        pose.lean = 1;
        pose.hand_x = frame % 2 ? 9 : 4;
        pose.hand_y = -12;
        pose.head_dx = 1;
        return pose;
    });
    add_pose_sequence(collection, "picking up", 4, 3, 2, [](int16_t frame) {
        unit_pose pose;
        pose.drop = 3.0 * frame;
        pose.stride = frame;
        pose.hand_x = 6;
        pose.hand_y = 4.0 + 3 * frame;
        return pose;
    });
    // Holding for an attack and the attack itself, each kind its own: a thrust of the spear, a bow drawn and
    // loosed, a bomb swung back and thrown. The key frame is the one that strikes, looses or lets go.
    add_pose_sequence(collection, "soldier holding", 4, 1, 0, [](int16_t) {
        unit_pose pose = armed(weapon::spear);
        pose.hand_x = 2;
        pose.hand_y = -2;
        pose.weapon_angle = 0.3;
        return pose;
    });
    add_pose_sequence(collection, "soldier thrust", 3, 4, 2, [](int16_t frame) {
        const double reach[] = {-1, 3, 9, 5};
        unit_pose pose = armed(weapon::spear);
        pose.hand_x = reach[frame];
        pose.hand_y = -2;
        pose.lean = reach[frame] / 3;
        pose.stride = frame == 2 ? 3 : 1;
        pose.weapon_angle = 0.1;
        return pose;
    });
    add_pose_sequence(collection, "archer holding", 4, 1, 0, [](int16_t) {
        unit_pose pose = armed(weapon::bow);
        pose.hand_x = 8;
        pose.hand_y = -5;
        pose.draw = 2;
        return pose;
    });
    add_pose_sequence(collection, "archer draw", 4, 4, 2, [](int16_t frame) {
        const double drawn[] = {2, 5, 7, 1};
        unit_pose pose = armed(weapon::bow);
        pose.hand_x = 8;
        pose.hand_y = -5;
        pose.draw = drawn[frame];
        pose.lean = frame == 3 ? -1 : 0;
        return pose;
    });
    add_pose_sequence(collection, "bomber holding", 4, 1, 0, [](int16_t) {
        unit_pose pose = armed(weapon::bomb);
        pose.hand_x = -4;
        pose.hand_y = -8;
        return pose;
    });
    add_pose_sequence(collection, "bomber throw", 3, 4, 2, [](int16_t frame) {
        const double x[] = {-6, -2, 6, 8}, y[] = {-10, -16, -12, 0};
        unit_pose pose = armed(frame < 3 ? weapon::bomb : weapon::none);
        pose.hand_x = x[frame];
        pose.hand_y = y[frame];
        pose.lean = frame >= 2 ? 2 : -1;
        pose.stride = 2;
        return pose;
    });
}

} // namespace

content_collection demo_unit_collection()
{
    content_collection collection;
    collection.user_data_flags = _collection_can_be_used_for_monsters_flag;
    collection.colors = sprite_palette();
    // The cloak's blues follow the player's primary colour.
    collection.hue_changes.push_back({"cloak", 36000, 48000, 0x2000, 42000, _hue_change_primary_flag});

    // Five drawn views of four walking frames; the other three views are their mirror images.
    content_sequence walk = eight_view_sequence("walking", 3, 6 << 16, 28 << 16);
    walk.key_frame = 2;
    for (int16_t frame = 0; frame < 4; ++frame) {
        int16_t drawn[5];
        for (int16_t view = 0; view < 5; ++view) {
            content_bitmap body = blank(20, 32);
            double lean = (view - 2) * 1.5, stride = std::sin(frame * 1.5708) * 3;
            draw_ellipse(&body, 10 - stride, 28, 2.5, 4, BROWN);
            draw_ellipse(&body, 10 + stride, 28, 2.5, 4, BROWN);
            draw_ellipse(&body, 10 + lean, 17, 6, 9, CLOAK);
            draw_ellipse(&body, 10 + lean * 1.5, 6, 4, 4, RED);
            std::string name = "walk " + std::to_string(frame) + " " + std::to_string(view);
            int16_t bitmap = add_bitmap(&collection, name.c_str(), std::move(body), true);
            drawn[view] = add_instance(&collection, bitmap, {10, 31}, {int16_t(12 + view), 4});
        }
        walk.frames.push_back({NONE, eight_views(&collection, drawn, {10, 31})});
    }
    collection.sequences.push_back(walk);

    content_sequence death;
    death.name = "dying";
    death.flags = _sequence_has_frame_data_flag;
    death.pixels_to_world = 0x2000;
    death.transfer_mode = 1; // fade out
    death.transfer_period = 30;
    for (int frame = 0; frame < 3; ++frame) {
        content_bitmap body = blank(32, 20);
        draw_ellipse(&body, 16, 12 + frame * 2, 12 - frame, 5, CLOAK);
        draw_ellipse(&body, 27 - frame, 12 + frame * 2, 4, 4, RED);
        std::string name = "dying " + std::to_string(frame);
        int16_t bitmap = add_bitmap(&collection, name.c_str(), std::move(body), true);
        death.frames.push_back({NONE, {add_instance(&collection, bitmap, {16, 19}, {16, 10})}});
    }
    collection.sequences.push_back(death);
    add_unit_poses(&collection);
    // The status bar's portrait of a unit, head and shoulders in the cloak that takes its owner's colour, and the
    // icon of what it throws or shoots.
    content_bitmap head = blank(24, 24);
    draw_ellipse(&head, 12, 21, 11, 6, CLOAK);
    draw_ellipse(&head, 12, 10, 7, 8, RED);
    add_still(&collection, "head shot", std::move(head), {12, 23}, 4 << 16, 8 << 16);
    content_bitmap ammunition = blank(8, 12);
    draw_ellipse(&ammunition, 4, 6, 2, 5.5, BROWN);
    add_still(&collection, "ammunition icon", std::move(ammunition), {4, 11}, 2 << 16, 4 << 16);
    return collection;
}

content_collection demo_stain_collection()
{
    content_collection collection;
    collection.colors = sprite_palette();
    for (int kind = 0; kind < 3; ++kind) {
        content_bitmap splash = blank(16, 16);
        draw_ellipse(&splash, 8, 8, 5 + kind, 3 + kind, RED);
        draw_ellipse(&splash, 3 + 3 * kind, 12, 1.5, 1.5, RED);
        // Its shadow darkens the ground under the splash, most at its middle.
        content_bitmap darkening = blank(16, 16);
        for (size_t i = 0; i < splash.pixels.size(); ++i) {
            if (splash.pixels[i]) darkening.pixels[i] = byte(24 + 8 * (splash.pixels[i] - RED));
        }
        std::string name = "blood " + std::to_string(kind + 1);
        int16_t bitmap = add_bitmap(&collection, name.c_str(), std::move(splash));
        int16_t shadow_bitmap = add_bitmap(&collection, (name + " shadow").c_str(), std::move(darkening));
        collection.shadow_maps.push_back({0, 8 << 16, 8 << 16, shadow_bitmap});
        content_sequence sequence;
        sequence.name = name;
        sequence.frames.push_back(
            {int16_t(collection.shadow_maps.size() - 1), {add_instance(&collection, bitmap, {8, 8}, {8, 8})}});
        collection.sequences.push_back(sequence);
    }
    return collection;
}

content_collection demo_model_texture_collection()
{
    content_collection collection;
    collection.colors = sprite_palette();
    struct texture {
        const char *name;
        byte ramp;
        int16_t rows; // of blocks, the mortar between them darker
    } textures[] = {{"stone", GREY, 4}, {"timber", BROWN, 8}};
    for (const texture &t : textures) {
        content_bitmap bitmap = blank(64, 64);
        for (int16_t y = 0; y < 64; ++y) {
            for (int16_t x = 0; x < 64; ++x) {
                int16_t block = int16_t(64 / t.rows);
                int16_t offset = int16_t((y / block) % 2 ? block / 2 : 0);
                bool mortar = y % block == 0 || (x + offset) % 16 == 0;
                int shade = mortar ? 3 : 9 + ((x * 7 + y * 13) % 5);
                bitmap.pixels[size_t(y * 64 + x)] = byte(t.ramp + shade);
            }
        }
        int16_t index = add_bitmap(&collection, t.name, std::move(bitmap));
        int16_t instance = add_instance(&collection, index, {32, 32}, {32, 32});
        content_sequence sequence;
        sequence.name = t.name;
        sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
        sequence.frames.push_back({NONE, {instance}});
        collection.sequences.push_back(sequence);
    }
    // A glow: a transparent bitmap drawn as triangles, fading out over its period.
    content_bitmap glow = blank(32, 32);
    draw_ellipse(&glow, 16, 16, 15, 15, RED);
    int16_t glow_index = add_bitmap(&collection, "glow", std::move(glow));
    int16_t glow_instance = add_instance(&collection, glow_index, {16, 16}, {16, 16});
    collection.instances[size_t(glow_instance)].flags = _bitmap_instance_transparent_flag
        | _bitmap_instance_texture_flag;
    content_sequence glow_sequence;
    glow_sequence.name = "glow";
    glow_sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
    glow_sequence.transfer_mode = 1; // fading out
    glow_sequence.transfer_period = 30;
    glow_sequence.frames.push_back({NONE, {glow_instance}});
    collection.sequences.push_back(glow_sequence);
    return collection;
}

std::vector<content_tag> demo_collection_tags()
{
    return {make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "demo scenery", demo_scenery_collection()),
        make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "demo soldier", demo_unit_collection()),
        make_collection_tag(DEMO_STAIN_COLLECTION_TAG, "demo stains", demo_stain_collection())};
}

} // namespace vesk
