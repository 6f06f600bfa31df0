// demo_collections.cpp: the demo game's sprite collections, drawn by code: scenery, a unit and stains.

#include "content/demo_collections.h"

#include <cmath>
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
