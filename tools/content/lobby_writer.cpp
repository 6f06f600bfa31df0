// lobby_writer.cpp: the lobbies' content: the game options texts ("ingo"), the player and game icons ("ipen",
// "negi"), the solo pre-game pictures ("insr") and a map's pre-game collection.

#include "content/lobby_writer.h"

#include "content/collection_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/room_graphic_control.h"

namespace vesk {

// Makes the lobbies' texts and placeholder-like art without any image files: every picture is
// computed from palette indices. The icon makers describe boxes by size and colour,
// make_icon_collection turns them into bitmaps, instances and sequences, and the results are
// wrapped as collection tags. The pre-game collections start from the same builder and then add a
// striped preview. All of them share lobby_palette, so a change in its order recolours every
// picture.
std::vector<std::string> game_options_strings()
{
    // A text is found by its position, so entries may be reworded but not inserted or removed in
    // the middle. A lost comma would join two neighbouring literals and shift all later entries by
    // one.
    return {
        "%d ms",                                // 0 latency in milliseconds
        "%.1f sec",                             // 1 latency in seconds
        "%s",                                   // 2 game
        "%s",                                   // 3 type
        " on ",                                 // 4 after the type, before the map in the game list
        "-",                                    // 5
        "Untimed",                              // 6
        "%d minute",                            // 7 time limit of one minute
        "%d minutes",                           // 8 time limit
        "Teams",                                // 9
        "-",                                    // 10
        "Deathmatch",                           // 11
        ", ",                                   // 12 separator
        "Password, ",                           // 13
        "%d/%d players",                        // 14
        "%d players",                           // 15 in progress
        "1 player",                             // 16 in progress
        "%d minutes left",                      // 17
        "%d minute left",                       // 18
        "-",                                    // 19
        "Unit trading enabled",                 // 20
        "Veterans allowed",                     // 21
        "Teams allowed",                        // 22
        "No alliances",                         // 23
        "Server is an observer",                // 24
        "No overhead map",                      // 25
        "Deathmatch game",                      // 26
        "Maximum teams: %d",                    // 27
        "Time limit: %d minutes",               // 28
        "%d minutes of planning",               // 29
        "Planning: %d seconds",                 // 30
        "Difficulty: %s",                       // 31
        "Starting locations: %d",               // 32
        "Not enough players for a ranked game", // 33
        "Ranked",                               // 34
        "Unranked",                             // 35
    };
}

content_tag make_game_options_tag()
{
    return make_string_list_tag(make_tag("ingo"), "game options", game_options_strings());
}

std::vector<rgb_color> lobby_palette()
{
    const rgb_color bright[] = {{0, 0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0}, {0xFFFF, 0x2000, 0x2000, 0},
        {0x2000, 0xE000, 0x2000, 0}, {0x2000, 0x4000, 0xFFFF, 0}, {0xFFFF, 0xE000, 0x2000, 0},
        {0x9000, 0x9000, 0x9000, 0}, {0xFFFF, 0x8000, 0x1000, 0}, {0xA000, 0x3000, 0xE000, 0},
        {0x1000, 0xC000, 0xC000, 0}};
    std::vector<rgb_color> colors(std::begin(bright), std::end(bright));
    // The darker shade of colour n lands at n + 10: white 0xFFFF at index 1 becomes 0x5555 at
    // index 11. Index 10 is a third of black, so it is black again, and the icon makers step over
    // it.
    for (const rgb_color &color : bright) {
        colors.push_back({uint16_t(color.red / 3), uint16_t(color.green / 3), uint16_t(color.blue / 3), 0});
    }
    return colors;
}

// Each picture adds one bitmap, one instance that points at it and one frame that points at the
// instance. An empty list still gives a sequence, without frames, so the later sequences keep
// their numbers.
content_collection make_icon_collection(const std::vector<std::vector<lobby_icon>> &sequences)
{
    content_collection collection;
    collection.colors = lobby_palette();
    for (size_t s = 0; s < sequences.size(); ++s) {
        content_sequence sequence;
        sequence.name = "sequence " + std::to_string(s);
        for (const lobby_icon &icon : sequences[s]) {
            content_bitmap bitmap = {icon.width, icon.height, 0, 8, _8bit_encoding, {}};
            for (int16_t y = 0; y < icon.height; ++y) {
                for (int16_t x = 0; x < icon.width; ++x) {
                    // The outermost pixels on all four sides count as edge, so an outline is one
                    // pixel thick and its inside stays at see-through index 0.
                    bool edge = x == 0 || y == 0 || x == icon.width - 1 || y == icon.height - 1;
                    bitmap.pixels.push_back(edge || !icon.outline_only ? icon.color : byte(0));
                }
            }
            collection.bitmaps.push_back({sequence.name, std::move(bitmap), false});
            content_bitmap_instance instance;
            // The index is taken after the push, so it names the bitmap just added; the frame
            // below finds its instance the same way. Both are 16-bit, which limits how many
            // pictures a collection can hold.
            instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
            instance.registration_point = {int16_t(icon.width / 2), int16_t(icon.height / 2)};
            collection.instances.push_back(instance);
            sequence.frames.push_back({NONE, {int16_t(collection.instances.size() - 1)}});
        }
        collection.sequences.push_back(std::move(sequence));
    }
    return collection;
}

content_tag make_player_icons_tag()
{
    std::vector<lobby_icon> arms, castes;
    for (byte color = 1; color <= 8; ++color) arms.push_back({17, 17, color});
    // Adding 10 picks the dark shades 12 to 17, so the caste icons differ in colour from the coats
    // of arms, which use the bright 1 to 8.
    for (byte color = 2; color <= 7; ++color) castes.push_back({13, 13, byte(color + 10)});
    // The order of the lists sets the sequence numbers: arms 0, row highlight 1, castes 2, icon
    // highlight 3, ready icons 4. Within the last, frame 0 is green and frame 1 yellow.
    return make_collection_tag(PLAYER_ICON_COLLECTION_TAG, "player icons",
        make_icon_collection({arms, {{196, 21, 5, true}}, castes, {{24, 24, 1, true}}, {{11, 11, 3}, {11, 11, 5}}}));
}

content_tag make_game_icons_tag()
{
    std::vector<lobby_icon> scorings;
    for (int scoring = 0; scoring < 16; ++scoring) {
        // Scorings 0 to 8 take the bright colours 1 to 9, and 9 to 15 the dark ones 11 to 17.
        // Scoring 9, for example, gives 1 + 0 + 10 = 11, so no two icons share a colour and both
        // blacks are avoided.
        scorings.push_back({32, 32, byte(1 + scoring % 9 + (scoring >= 9 ? 10 : 0))});
    }
    return make_collection_tag(GAME_ICON_COLLECTION_TAG, "game icons",
        make_icon_collection({scorings, {{296, 40, 1, true}}, {{12, 12, 2}}}));
}

content_tag make_pregame_collection_tag(tag subgroup_tag, const char *name, int seed)
{
    // The empty second list reserves the preview's sequence, which is named and given its frame
    // below; without it that index would lie past the end.
    content_collection collection = make_icon_collection({{{8, 8, 1}}, {}});
    content_bitmap picture = {GAME_GRAPHIC_CONTROL_WIDTH, GAME_GRAPHIC_CONTROL_HEIGHT, 0, 8, _8bit_encoding, {}};
    for (int16_t y = 0; y < picture.height; ++y) {
        for (int16_t x = 0; x < picture.width; ++x) {
            // Diagonal stripes, 24 pixels wide along a row and moving left by 2 pixels with each
            // row down. Bands 0 to 3 become colours 12, 13, 15 and 16, leaving out 14. With seed 0
            // the pixel at x 48, y 0 is in band 2, colour 15; seed 1 moves it to band 3, colour
            // 16. A negative seed could give a negative band.
            int band = ((x + 2 * y) / 24 + seed) % 4;
            picture.pixels.push_back(byte(12 + band + (band >= 2 ? 1 : 0)));
        }
    }
    collection.bitmaps.push_back({"preview", std::move(picture), false});
    content_bitmap_instance instance;
    instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
    instance.registration_point = {GAME_GRAPHIC_CONTROL_WIDTH / 2, GAME_GRAPHIC_CONTROL_HEIGHT / 2};
    collection.instances.push_back(instance);
    collection.sequences[_pregame_sequence_netgame_preview].name = "netgame preview";
    collection.sequences[_pregame_sequence_netgame_preview].frames.push_back(
        {NONE, {int16_t(collection.instances.size() - 1)}});
    return make_collection_tag(subgroup_tag, name, collection);
}

content_tag make_solo_pregame_collection_tag()
{
    return make_pregame_collection_tag(INTERNAL_SOLO_PREGAME_COLLECTION, "solo pregame", 0);
}

content_tag make_room_graphics_tag()
{
    std::vector<lobby_icon> pictures;
    // Nine dark colours, 11 to 19, are reused in turn, so rooms 0, 9 and 18 look alike.
    for (int room = 0; room < 24; ++room) pictures.push_back({120, 34, byte(11 + room % 9)});
    const std::vector<lobby_icon> badges = {{12, 12, 1}, {12, 12, 5}, {9, 9, 1}, {10, 10, 3}, {10, 10, 7}, {10, 10, 8}};
    return make_collection_tag(ROOM_GRAPHICS_TAG, "room graphics",
        make_icon_collection({pictures, badges, {{120, 34, 5, true}}}));
}

std::vector<content_tag> lobby_content_tags()
{
    // The two pre-game collections differ in seed, 0 and 1, so their stripes are one band apart
    // and can be told from each other.
    return {make_game_options_tag(), make_player_icons_tag(), make_game_icons_tag(), make_solo_pregame_collection_tag(),
        make_pregame_collection_tag(DEMO_PREGAME_COLLECTION_TAG, "85 demo map pregame", 1), make_room_graphics_tag()};
}

} // namespace vesk
