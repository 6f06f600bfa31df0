// vesk_versions.cpp: the gameplay versions: the table of versions, deriving a game's version and the version texts.

#include "game/vesk_versions.h"

#include <cstdlib>
#include <cstring>

#include "foundation/build_version.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "game/new_game_data.h"

namespace vesk {

// Translates between the marks a game carries (version id, option bits, player builds) and the
// gameplay version whose rules it uses, and words both as text. The row table is the shared state:
// build_gameplay_version_plugins names the rows, clears their plugin indexes and registers those
// with a checksum, and the functions that look up, add or remove pseudo plugins rely on that
// having run. Reading a game goes through compute_gameplay_version, while
// update_game_parameters_for_gameplay_version writes a row's marks back. Nothing here reads or
// changes current_gameplay_version after its initial value.
int32_t current_gameplay_version = CURRENT_GAMEPLAY_VERSION;

// The three checksums are fixed: films and other machines recognise the pseudo plugins by them.
gameplay_version_plugin_info gamelpay_version_plugin_data[NUMBER_OF_GAMEPLAY_VERSION_PLUGINS] = {
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_120, 2120, NONE, 0, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_130, 2130, NONE, 0x40000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_150, 2150, NONE, 0xC0000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_151, 2151, NONE, 0x10C0000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_160, 2160, NONE, 0xC0000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_170, 2170, NONE, 0xC0000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_171, 2171, NONE, 0x200C0000, NONE, ""},
    {NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM, GAMEPLAY_VERSION_172, 2172, NONE, 0x200C0000, NONE, ""},
    {0x8A135A9D, GAMEPLAY_VERSION_180_BETA, 2180, 417, 0xC0000, NONE, ""},
    {0x4B4B460A, GAMEPLAY_VERSION_180_BETA2, 2180, 420, 0x200C0000, NONE, ""},
    {0xF091185B, GAMEPLAY_VERSION_180, 2180, NONE, 0x200C0000, NONE, ""},
};

static constexpr int32_t VERSION_ID_LAN_GAME = 0x4C414E47; // 'LANG'

// Returns the first row of that gameplay version, or null. With with_plugin set, rows without a
// checksum of their own are passed over, so a version that has a row can still give null.
static const gameplay_version_plugin_info *find_gameplay_version_row(int32_t gameplay_version, bool with_plugin)
{
    for (const gameplay_version_plugin_info &row : gamelpay_version_plugin_data) {
        if (row.gameplay_version != gameplay_version) continue;
        if (with_plugin && row.checksum == NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM) continue;
        return &row;
    }
    return nullptr;
}

// Sets both fields that the table leaves blank. Clearing plugin_index matters when the registry is
// built again, since an index from the earlier build would otherwise survive.
void initialize_gameplay_versions()
{
    for (int row = 0; row < NUMBER_OF_GAMEPLAY_VERSION_PLUGINS; ++row) {
        gameplay_version_plugin_info *info = &gamelpay_version_plugin_data[row];
        slprintf(info->name, sizeof(info->name), "%s %s", APPLICATION_NAME,
            gameplay_version_to_string(info->gameplay_version));
        info->plugin_index = NONE;
    }
}

// Versions named in the switch have fixed texts, because their digits alone would not tell a beta
// or a demo from a release. The rest are spelled from their decimal digits.
const char *gameplay_version_to_string(int32_t gameplay_version)
{
    switch (gameplay_version) {
    case GAMEPLAY_VERSION_120: return "1.2";
    case GAMEPLAY_VERSION_130: return "1.3";
    case GAMEPLAY_VERSION_141: return "1.4.x";
    case GAMEPLAY_VERSION_151_DEMO:
    case GAMEPLAY_VERSION_151: return "1.5.1";
    case GAMEPLAY_VERSION_170_BETA:
    case GAMEPLAY_VERSION_170_BETA2: return "1.7.0 BETA";
    case GAMEPLAY_VERSION_171_BETA: return "1.7.1 BETA";
    case GAMEPLAY_VERSION_172_BETA:
    case GAMEPLAY_VERSION_172_BETA2: return "1.7.2 BETA";
    case GAMEPLAY_VERSION_180_BETA: return "1.8.0 BETA";
    case GAMEPLAY_VERSION_180_BETA2: return "1.8.0 BETA 2";
    case GAMEPLAY_VERSION_180_B422: return "1.8.0 B422";
    }

    static char text[8];
    // The last digit is dropped: 1720 gives 1, 7 and 2, so "1.7.2", and 1725 would read the same.
    // The next call that takes this path overwrites the text, so a caller that needs two at once
    // must copy the first.
    int16_t version = int16_t(gameplay_version);
    slprintf(text, sizeof(text), "%d.%d.%d", version / 1000, (version % 1000) / 100, (version % 100) / 10);
    return text;
}

// Computer players are passed over, so their build numbers cannot lower the result.
int16_t compute_minimum_build_number(const new_game_data *data)
{
    int16_t lowest = 0x7FFF;
    // A damaged count never reads past the player records.
    int player_count = data->player_count < 0 ? 0 : data->player_count;
    if (player_count > MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS) player_count = MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS;
    for (int i = 0; i < player_count; ++i) {
        const new_player_data *player = &data->players[i];
        if (player->type == _player_is_human && player->build_number < lowest) lowest = player->build_number;
    }
    // One human with build 0 makes the whole answer NONE, whatever the others have: builds 0 and
    // 415 give NONE, not 415. compute_gameplay_version treats NONE as an unknown build and chooses
    // the release, not a beta.
    return lowest == 0 ? int16_t(NONE) : lowest;
}

// The tests run in order and the first match wins, so moving one can change the rules under which
// an existing game is played. The build number matters only for ids 2172 and 2180 with the
// modifier set.
int32_t compute_gameplay_version(const new_game_parameter_data *parameters, int16_t minimum_build_number)
{
    uint32_t patch_version = (parameters->option_flags & GAME_OPTION_PATCH_VERSION_MASK)
        >> GAME_OPTION_PATCH_VERSION_SHIFT;
    int32_t version_id = parameters->version;
    bool modifier = parameters->option_flags & _game_option_version_modifier_flag;
    int16_t build = minimum_build_number;

    // With a version id of 0 the patch bits alone decide: 0 is 1.2, 1 is 1.3, 2 is 1.4.0 and 3 is
    // 1.5.0. These returns come before the 1.5.1 flag is looked at.
    if (patch_version == 0 && version_id == 0) return GAMEPLAY_VERSION_120;
    if (patch_version == 1 && version_id == 0) return GAMEPLAY_VERSION_130;
    if (patch_version == 2 && (version_id == 0 || version_id == 2140)) return GAMEPLAY_VERSION_140;
    if (patch_version == 2 && version_id >= 2141 && version_id <= 2144) return GAMEPLAY_VERSION_141;
    if (patch_version == 3 && (version_id == 0 || version_id == 2150)) return GAMEPLAY_VERSION_150;

    if (version_id == 2151) return GAMEPLAY_VERSION_151;
    if (version_id == 2157) return GAMEPLAY_VERSION_151_DEMO;
    // The flag outranks every id in the switch below, so 2160 with the flag set is 1.5.1. The
    // demo's id has to be tested before it, or a flagged demo game would be taken for the release.
    if (parameters->option_flags & _game_option_version_151_flag) return GAMEPLAY_VERSION_151;
    switch (version_id) {
    case 2152:
    case 2159:
    case 2160: return GAMEPLAY_VERSION_160;
    case 2179: return GAMEPLAY_VERSION_170_BETA;
    case 2178: return GAMEPLAY_VERSION_170_BETA2;
    case 2170: return GAMEPLAY_VERSION_170;
    case 2171: return modifier ? GAMEPLAY_VERSION_171 : GAMEPLAY_VERSION_171_BETA;
    case 2172:
        if (!modifier) return GAMEPLAY_VERSION_172_BETA;
        // Build 371 is the last beta 2 build: 371 gives beta 2, while 372 or an unknown build
        // gives the release.
        return build > 371 || build == NONE ? GAMEPLAY_VERSION_172 : GAMEPLAY_VERSION_172_BETA2;
    case 2180:
        if (!modifier) return GAMEPLAY_VERSION_180_BETA;
        // The limits must be tested in rising order: 420 gives beta 2, 421 and 422 give B422, and
        // 423 or an unknown build gives the release.
        if (build != NONE && build <= 420) return GAMEPLAY_VERSION_180_BETA2;
        if (build != NONE && build <= 422) return GAMEPLAY_VERSION_180_B422;
        return GAMEPLAY_VERSION_180;
    }
    // An id that no test above recognises gets the 1.8.0 rules.
    return GAMEPLAY_VERSION_180;
}

int32_t get_minimum_gameplay_version_for_game_settings(const new_game_parameter_data *parameters)
{
    return parameters->scoring == _game_scoring_king_of_the_map ? GAMEPLAY_VERSION_180 : NONE;
}

// The first row that fits wins, so rows sharing an id must stand in rising build order with the
// NONE row last. For 2180, build 415 fits the limit of 417 and gives the first beta, 419 gives
// beta 2, and 421 falls through to the release. Unlike compute_gameplay_version, this ignores the
// modifier bit.
int32_t gameplay_version_from_version_id(int32_t version_id, int16_t build_number)
{
    for (const gameplay_version_plugin_info &row : gamelpay_version_plugin_data) {
        if (row.version_id == version_id && (row.build_number == NONE || row.build_number >= build_number)) {
            return row.gameplay_version;
        }
    }
    log_message(__FILE__, __LINE__, "Warning: No gameplay version found for version id %d.", (int)version_id);
    return NONE;
}

// compute_gameplay_version can answer versions that have no row, such as B422, so its result must
// not be passed here unchecked.
void update_game_parameters_for_gameplay_version(int32_t gameplay_version, new_game_parameter_data *parameters)
{
    const gameplay_version_plugin_info *row = find_gameplay_version_row(gameplay_version, false);
    if (!row) {
        vquit(.status = -1, .reason = log_text("Error: Unknown gameplay version %d!", (int)gameplay_version));
    }
    // Only the bits under the mask are replaced, and the other game options stay as they were.
    // Each row's flags must lie within that mask, or a bit set here would not be cleared by a
    // later change of version.
    parameters->option_flags = (parameters->option_flags & ~GAMEPLAY_VERSION_OPTION_FLAGS_MASK) | row->option_flags;
    parameters->version = row->version_id;
    // This is the running program's own build, whichever gameplay version was chosen.
    parameters->buildnum = BUILD_NUMBER;
}

int16_t get_gameplay_version_plugin(int32_t gameplay_version)
{
    const gameplay_version_plugin_info *row = find_gameplay_version_row(gameplay_version, true);
    return row ? row->plugin_index : int16_t(NONE);
}

/* ---------- the pseudo plugins, built with the plugin registry */

// The count kept beside the list is the one the encoder wrote: the entries that fit.
static void store_plugin_list(new_game_parameter_data *parameters, const int16_t *plugin_indexes, int16_t plugin_count)
{
    tag_file_plugins_encode(plugin_indexes, plugin_count, parameters->plugin_data);
    // The encoded list starts with its count, high byte first: bytes 1 and 4 would mean 260.
    parameters->plugin_count = int16_t((parameters->plugin_data[0] << 8) | parameters->plugin_data[1]);
}

void build_gameplay_version_plugins()
{
    // This has to come first, because registration below passes each row's name on and stores an
    // index that this call would wipe.
    initialize_gameplay_versions();
    for (gameplay_version_plugin_info &row : gamelpay_version_plugin_data) {
        if (row.checksum == NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM) continue;
        row.plugin_index = tag_file_add_pseudo_plugin(row.checksum, row.name, MAINTAINERS_WEB_ADDRESS);
    }
}

// Takes the later of two versions: the one the settings demand and the one the selector asks for.
// The list is decoded, extended and encoded again, and since decoding drops pseudo plugins,
// repeated calls do not pile up entries.
void add_encoded_gameplay_plugins(new_game_parameter_data *parameters, int32_t selector_value)
{
    int32_t gameplay_version = get_minimum_gameplay_version_for_game_settings(parameters);
    // A selector value below NONE is a gameplay version with its sign reversed. Other values ask
    // for no version here, so only the settings count.
    if (selector_value < NONE && -selector_value > gameplay_version) gameplay_version = -selector_value;
    // With no version wanted the list is not touched, so a pseudo plugin added earlier stays until
    // remove_encoded_gameplay_plugins is called.
    if (gameplay_version == NONE) return;

    int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t plugin_count = 0;
    // A list that does not decode whole is left as it is: encoding only what was found would lose the rest.
    if (!tag_file_plugins_decode(plugin_indexes, &plugin_count, parameters->plugin_data, nullptr)) return;
    // A version without a pseudo plugin, such as 1.7.0, adds nothing, yet the list is still stored
    // again below, which strips any pseudo plugin it held.
    const gameplay_version_plugin_info *row = find_gameplay_version_row(gameplay_version, true);
    if (row && row->plugin_index != NONE) {
        if (vassert_true(plugin_count < MAXIMUM_ENCODED_PLUGINS, "no room for the gameplay version plugin")) {
            plugin_indexes[plugin_count++] = row->plugin_index;
        }
    }
    store_plugin_list(parameters, plugin_indexes, plugin_count);
}

void remove_encoded_gameplay_plugins(new_game_parameter_data *parameters)
{
    int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t plugin_count = 0;
    // Decoding leaves the pseudo plugins out.
    if (!tag_file_plugins_decode(plugin_indexes, &plugin_count, parameters->plugin_data, nullptr)) return;
    store_plugin_list(parameters, plugin_indexes, plugin_count);
}

/* ---------- version texts */

struct version_string_row {
    const char *long_name;
    const char *short_name;
    int32_t lowest;
    int32_t highest; // NONE ends the table
    boolean digits;  // the long text carries the version's digits
};

// The ranges include both ends and do not overlap. The search stops only at a row whose highest is
// NONE, so that row must stay last. Set digits only for ranges of four-digit versions, because
// get_version_string picks out the second to fourth digits.
static constexpr version_string_row version_string_table[] = {
    {"Vesk", "V1", 1000, 1999, true},
    {APPLICATION_NAME, "V2", 2000, 2999, true},
    {"Vesk III", "V3", 3000, 3999, true},
    {"Vesk IV", "V4", 4000, 4999, true},
    {"Lobby Game", "LG", 5000, 5999, false},
    {"Chat Client", "CC", 6000, 6999, false},
    {"Vesk II Special Edition", "SE", 10000, 10999, false},
    {"Unknown", "", NONE, NONE, false},
};
static_assert(sizeof(version_string_table) / sizeof(version_string_table[0]) == 8);

const char *get_version_string(int32_t version, boolean long_string)
{
    // Tested ahead of the table because this id lies outside every range and would otherwise come
    // out as unknown.
    if (version == VERSION_ID_LAN_GAME) return long_string ? "LAN Game" : "LAN";

    const version_string_row *row = version_string_table;
    while (row->highest != NONE && !(version >= row->lowest && version <= row->highest)) ++row;
    if (!long_string) return row->short_name;
    if (!row->digits) return row->long_name;

    static char text[256];
    char digits[16];
    slprintf(digits, sizeof(digits), "%d", (int)version);
    // The first digit only selects the row, and the other three form the number: 2172 becomes the
    // application name followed by "v1.7.2".
    slprintf(text, sizeof(text), "%s v%c.%c.%c", row->long_name, digits[1], digits[2], digits[3]);
    return text;
}

} // namespace vesk
