// preferences_fuzz.cpp: a preference record from anywhere ('pref' local tags), of every kind (game, screen, input,
// networking, sound, autohost), loaded as start-up loads it: current or older version, shorter or longer than the record; and
// the plugin component files, of any length.

#include <cstring>
#include <string>

#include "foundation/game_preferences.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "interface/plugin_components.h"
#include "net/autohost.h"
#include "net/network_preferences.h"
#include "shell/input_definitions.h"
#include "shell/screen_preferences.h"
#include "sound/sound_preferences.h"

using namespace vesk;

// The first byte picks the record and the next two are its stored version; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool opened = fuzz::require(fuzz::open_tag_system() && fuzz::probe_dummy_screen_devices(),
        "the tag system and the dummy screen devices");
    if (!opened || size < 3) return 0;
    static const char *const NAMES[] = {"game 2", "screen preferences", INPUT_PREFERENCES_NAME,
        NETWORKING_PREFERENCES_NAME, "sound", "", "", AUTOHOST_PREFERENCES_NAME};
    int which = data[0] % 8;
    if (which == 5 || which == 6) {
        // A component file is the chosen name's bytes; loading keeps at most 31 and terminates them.
        plugin_component *component = &plugin_components[which - 5];
        fuzz::write_input_file(std::string(PLUGIN_COMPONENT_FOLDER) + "/" + component->component_type, data + 3,
            size - 3);
        load_plugin_component_prefs(which - 5);
        if (strnlen(component->chosen_plugin, sizeof(component->chosen_plugin)) > 31) __builtin_trap();
        save_plugin_component_prefs(which - 5);
        fuzz::reset_errors();
        return 0;
    }
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = fuzz::new_tag_holding(PREFERENCES_GROUP_TAG, NAMES[which], version, data + 3, size - 3);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    if (which == 0) {
        initialize_game_preferences(); // writes the record back
    } else if (which == 1) {
        screen_parameters parameters;
        load_screen_parameters(&parameters);
    } else if (which == 4) {
        // Read as the sound manager reads it at start-up; the checks leave only values it can use.
        const sound_preferences *sound = read_sound_preferences();
        if (sound) {
            if (sound->master_volume < 0 || sound->master_volume > 256 || sound->sound_channel_count < 1
                || sound->sound_channel_count > 5 || (sound->provider_id != -1 && sound->provider_id != 1)) {
                __builtin_trap();
            }
            write_sound_preferences();
        }
        free_sound_preferences();
    } else if (which == 3) {
        preferences_globals *networking = get_networking_preferences_globals();
        read_preferences_convert(networking, nullptr);
        free_preferences(networking);
    } else if (which == 7) {
        // Verified, no slot keeps a password, and the next game is a slot of the record.
        preferences_globals *autohost = get_autohost_preferences_globals();
        const autohost_preferences *record = static_cast<const autohost_preferences *>(
            read_preferences_convert(autohost, nullptr));
        if (record) {
            for (const net_game_description &slot : record->playlist) {
                if (slot.password[0] || !memchr(slot.name, 0, sizeof(slot.name))) __builtin_trap();
            }
        }
        free_preferences(autohost);
        get_next_autohosted_game_description();
    } else {
        // As start-up loads it (the set last selected), then as the controls panel reads every set.
        initialize_input_definition();
        static input_definition sets[NUMBER_OF_INPUT_SETS];
        static mouse_control_data mouse_sets[NUMBER_OF_INPUT_SETS];
        int16_t layout = 0;
        load_input_definitions(sets, mouse_sets, &layout);
        load_input_definition(int16_t(data[0] / 3 % NUMBER_OF_INPUT_SETS));
    }
    // The next input starts without a record of either kind.
    tag_index = tag_file_open(PREFERENCES_GROUP_TAG, subgroup);
    if (tag_index != NONE) tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
