// game_parameters_dialog.h: the network game's parameters dialog '!ngp' (map, rules, limits, players, teams).
#pragma once

#include <cstdint>

#include "dialogs/double_arrow_control.h"
#include "foundation/cseries.h"

namespace vesk {

struct net_game_description;

inline constexpr tag NETGAME_PARAMS_DIALOG_TAG = make_tag("!ngp");
inline constexpr tag NETGAME_PARAMS_COLLECTION_TAG = make_tag("!ngp");

// Items of '!ngp'; their own namespace, since the new game dialog's items share some of their names.
namespace ngp {
enum : int16_t {
    iNETGAME_PARAMS_OK = 1,
    iNETGAME_PARAMS_CANCEL = 2,
    iCOOPERATIVE_PLAY = 3,
    iMAP = 4,
    iGAME_DESCRIPTION = 5,
    iCHOOSE_PLUGINS_BUTTON = 6,
    iKRV = 7,
    iANTICLUMP = 8,
    iSCORING_STATIC_TEXT = 9,
    iSCORING = 10,
    iNAME_STATIC_TEXT = 11,
    iNAME = 12,
    iPASSWORD_STATIC_TEXT = 13,
    iPASSWORD = 14,
    iDIFFICULTY_STATIC_TEXT = 15,
    iDIFFICULTY = 16,
    iMAXIMUM_PLAYERS_STATIC_TEXT = 17,
    iMAXIMUM_PLAYERS_DOUBLE_ARROW = 18,
    iTIME_LIMIT_STATIC_TEXT = 19,
    iTIME_LIMIT_DOUBLE_ARROW = 20,
    iPLANNING_TIME_CHECK_BOX = 21,
    iPLANNING_TIME_DOUBLE_ARROW = 22,
    iALLOW_UNIT_TRADING = 23,
    iALLOW_OLD_CLIENTS = 24,
    iSERVER_IS_OBSERVER = 25,
    iALLOW_OVERHEAD_MAP = 26,
    iALLOW_VETERAN_UNITS = 27,
    iALLOW_ALLIANCES = 28,
    iALLOW_MULTIPLAYER_TEAMS = 29,
    iMAXIMUM_TEAMS_CHECK_BOX = 30,
    iMAXIMUM_TEAMS_DOUBLE_ARROW = 31,
    iDEATHMATCH = 32,
    iSHOW_CUTSCENES = 33,
    iMAPSETS_LIST = 34,
    iMAPSETS_FILTER = 35,
    iMAPSETS_STATIC_TEXT = 36,
    iPLUGIN_BANNER = 37,
    iLEVEL_STATIC_TEXT = 38,
    iACTIVE_TAGSETS_STATIC_TEXT = 39,
    iACTIVE_TAGSETS_LIST = 40,
    iDIFFICULTY_DOUBLE_ARROW = 41,
    iDIFFICULTY_DESCRIPTION = 42,
    iPLUGIN_ICON = 43,
    NUMBER_OF_NETGAME_PARAMS_DIALOG_ITEMS = 43,
    iGAMEPLAY_LABEL = 1337, // made with the gameplay-version selector
};
} // namespace ngp

inline constexpr uint32_t _always_off_game_option_flags = 0;
inline constexpr uint32_t _always_on_game_option_flags = 4;         // limited visibility
inline constexpr uint32_t _non_usersettable_game_option_flags = 64; // continuation
inline constexpr uint32_t PROHIBITED_RANKED_GAME_FLAGS = 0x100000;  // deathmatch
inline constexpr int32_t MINIMUM_RANKED_TIME_LIMIT = 10800;
inline constexpr int32_t MINIMUM_TIME_LIMIT = 1800;
inline constexpr int32_t MAXIMUM_TIME_LIMIT = 810000;
inline constexpr int32_t MINIMUM_PLANNING_TIME = 450;
inline constexpr int32_t MAXIMUM_PLANNING_TIME = 18000;

// A checkbox and the game option bits it stands for.
struct game_option_item {
    int16_t item;
    uint32_t flag;
};
extern const game_option_item game_options[8];
extern const double_arrow_delta planning_time_double_arrow_deltas[3];
extern const double_arrow_delta time_limit_double_arrow_deltas[5];

// The scoring types a map offers (bit i: scoring type i of the 'innn' list), from its entry-point flags.
uint32_t netgame_scoring_mask(uint32_t entry_point_flags, boolean ranked_room);

// Edits game (changed in place only on OK) for the caller kind; true when the player accepted. Without
// use_preferences the chosen mapset checksum and gameplay selector are stored in game's host and ping time.
boolean netgame_parameters_dialog(net_game_description *game, int16_t called_from, boolean continuation,
    boolean use_preferences);

// Test seam: while set, the dialog opens nothing and answers OK with this description (null: the dialog again).
void set_netgame_parameters_dialog_answer_for_tests(const net_game_description *answer);

} // namespace vesk
