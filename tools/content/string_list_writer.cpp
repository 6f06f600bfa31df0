// string_list_writer.cpp: string list tags ('stli'), and the lists the shell's popups read.

#include "content/string_list_writer.h"

#include "foundation/string_definitions.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"

namespace vesk {

// Joins strings into newline-ended text for a string list tag, and holds the word lists that are
// written that way. Readers find a string by its position, so the order of each list is part of
// its meaning: inserting, removing or moving an entry shifts those after it. The lists kept as
// plain strings are wrapped by the tag makers that follow them, so the texts can also be had
// without a tag.
content_tag make_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings)
{
    std::vector<byte> text;
    // The last string gets its newline too, and an empty string still takes up a line: "a", "",
    // "b" become "a\n\nb\n", which keeps b at index 2. A string must not hold a newline itself, as
    // it would count as two.
    for (const std::string &string : strings) {
        text.insert(text.end(), string.begin(), string.end());
        text.push_back('\n');
    }
    return make_content_tag(STRING_LIST_DEFINITION_GROUP_TAG, subgroup_tag, name, std::move(text));
}

// Titles come before the choices. In the speed list the title takes index 0, so Stopped is 1 and
// Normal Speed is 6, and from 1/16 Speed at 2 each entry doubles the one before.
std::vector<content_tag> shell_popup_string_lists()
{
    return {
        make_string_list_tag(make_tag("inct"), "camera tracking popup", {"Camera Tracking", "ON", "OFF"}),
        make_string_list_tag(make_tag("ingp"), "gamma and filtering popup",
            {"Gamma", "Landscape Filtering", "ON", "OFF"}),
        // The speed popup's title, then a name for each game speed from stopped to the fastest.
        make_string_list_tag(make_tag("inrs"), "game speed names",
            {"Game Speed", "Stopped", "1/16 Speed", "1/8 Speed", "1/4 Speed", "Half Speed", "Normal Speed",
                "Double Speed", "4x Speed", "8x Speed", "16x Speed", "32x Speed", "64x Speed"}),
    };
}

// The names and the rules run in parallel, 16 of each, and an entry added to one needs its partner
// at the same index in the other: index 5 is Capture the Flag and its rule about taking the enemy
// flags. Indexes 9 and 14 are separate scoring types whose rule reads the same.
std::vector<content_tag> game_rules_string_lists()
{
    return {
        make_string_list_tag(make_tag("innn"), "scoring names",
            {"Attrition", "Steal the Bacon", "Last Man on the Hill", "Scavenger Hunt", "Flag Rally", "Capture the Flag",
                "Balls on Parade", "Territories", "Captures", "King of the Hill", "Cattle Drive", "Assassination",
                "Hunting", "Custom", "King of the Hill (first rules)", "King of the Map"}),
        make_string_list_tag(make_tag("innr"), "scoring rules",
            {"The team that does the most damage wins.", "Hold the ball at the end of the game.",
                "Be the last team standing on the hill.", "Touch every numbered flag first.",
                "Touch the numbered flags in order first.", "Take the enemy flags and keep your own.",
                "Hold the most balls when time runs out.", "Hold the most flags when time runs out.",
                "Hold every flag at once to win.", "Hold the hill longest.", "Drive the most beasts into your pen.",
                "Kill the enemy targets and keep yours alive.", "Kill the most hunted creatures.",
                "The map's own rules.", "Hold the hill longest.", "Hold the most flags for the longest time."}),
        make_string_list_tag(make_tag("inne"), "game endings",
            {"Victory", "Defeat", "Draw", "Game Over", "Eliminated"}),
    };
}

// The formats follow printf, so the kind and number of conversions must match the values passed:
// "%.1f%%" turns 62.5 into "62.5%", and "%d of %d" needs two integers. Singular and plural are
// separate entries, at 0 and 1, and "Unit" appears twice, at 2 and 7, because each position is its
// own string.
std::vector<std::string> solo_postgame_strings()
{
    return {"%d Survivor", "%d Survivors", "Unit", "Damage Inflicted", "Kills", "Casualties", "%d Enemy Losses", "Unit",
        "Dead", "Heroes", "Name", "Battles", "Experience", "Damage Ratio: %.2f", "Kill Ratio: %.2f", "Time Elapsed",
        "%s the %s", "%.1f%%", "%s", "%d", "%d of %d", "No Damage Taken", "No Casualties"};
}

// Difficulty is the index into the second list, from Timid at 0 to Legendary at 4.
std::vector<content_tag> postgame_report_string_lists()
{
    return {
        make_string_list_tag(make_tag("in03"), "postgame report", solo_postgame_strings()),
        make_string_list_tag(make_tag("indl"), "difficulty names", {"Timid", "Easy", "Normal", "Heroic", "Legendary"}),
    };
}

// Formats take text even where the value is a number, as with the player limit at index 10, so the
// caller passes it already written out. The "(not used)" entry at 31 holds its place: without it
// Lock Team would slip from 32 to 31, and so on to the end. The message at 19 appears again at 26
// for the same reason of position.
std::vector<std::string> networking_strings()
{
    return {"Join Team", "Disband Team", "Leave Team", "Could not join the game: %s", "Waiting for %s...",
        "Waiting for everyone...", "Waiting for the host...", "%s has left the game.", "%s's Game",
        "No network modules are installed.", "This protocol supports up to %s players.", "No information available.",
        "Guest", "Log In", "OK", "Close Game", "Open Game", "Games on the online service", "Games on another network",
        "Could not create the game: %s", "You are no longer connected to the game.",
        "Not enough memory for the network game.", "You left this game before it ended.",
        "You can see the results but not play on with the others.", "Network Game", "%s's Team",
        "Could not create the game: %s", "Could not get the game's configuration.",
        "Players are still in your game: quitting ends it for everyone.", "Quitting now leaves the game for good.",
        "That player's data is not valid.", "(not used)", "Lock Team", "Unlock Team",
        "You are now your team's captain.", "Not Ready", "Ready"};
}

// Unlike the networking messages, the formats here, at 3 and 4, take an integer, so an entry
// cannot be moved between the two lists without changing its conversion.
std::vector<std::string> internal_network_strings()
{
    return {"Attempting to join the game...", "You cancelled the join.", "The host did not answer in time.",
        "Could not reach the host (error %d): check the address, the firewall and the network connection.",
        "Could not listen for players (error %d).", "Not enough memory for the host's buffers.",
        "Not enough memory for the host's records.", "The connection to the host did not close.",
        "The connections to the players did not close.", "This game needs a password.", "Wrong password."};
}

std::vector<content_tag> networking_string_lists()
{
    return {
        make_string_list_tag(VESK_NETWORKING_STRINGS_TAG, "networking messages", networking_strings()),
        make_string_list_tag(INTERNAL_NETWORKING_STRING_TAG, "network session messages", internal_network_strings()),
        make_string_list_tag(NETWORKING_UNAVAILABLE_STRING_LIST_TAG, "networking unavailable",
            {"No network modules were found."}),
    };
}

// The position is the key code: Esc is 0, F12 is 12 and Tab is 30. Keys that share a legend are
// told apart by their names, such as "1" and "Keypad 1", or "Return" and "Enter".
std::vector<std::string> key_name_strings()
{
    return {"Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Print Screen",
        "Scroll Lock", "Pause", "`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
        "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\", "Caps Lock", "A", "S", "D", "F", "G", "H",
        "J", "K", "L", ";", "'", "Return", "Shift", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Control", "Alt",
        "Command", "Space", "Up Arrow", "Down Arrow", "Left Arrow", "Right Arrow", "Help", "Home", "Page Up", "Delete",
        "End", "Page Down", "Num Lock", "Keypad =", "Keypad /", "Keypad *", "Keypad 0", "Keypad 1", "Keypad 2",
        "Keypad 3", "Keypad 4", "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9", "Keypad -", "Keypad +",
        "Enter", "Keypad ."};
}

content_tag make_key_names_tag()
{
    return make_string_list_tag(make_tag("inkn"), "key names", key_name_strings());
}

} // namespace vesk
