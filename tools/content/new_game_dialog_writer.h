// new_game_dialog_writer.h: the new game dialog '!new' with its background, the first game's rules warning
// 'vkrv', the difficulty explanations 'in04', the film and saved-game pickers ('stgt', 'stpt', 'suyw', 'su01') with
// their prompts 'irp!', and a plugin of single-player maps with its icon '##s#' and banner '##p#'.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

inline constexpr char DEMO_SOLO_MAPS_PLUGIN_NAME[] = "Demo Solo Maps";

content_dialog new_game_dialog_definition();
content_dialog vkrv_dialog_definition();
content_dialog standard_put_tag_dialog_definition();
content_dialog standard_get_tag_dialog_definition();
// The replace and delete confirmations differ only in their first button's name.
content_dialog confirmation_dialog_definition(const char *confirm_name);

std::vector<std::string> difficulty_explanation_strings();
// Formats with one "%s" each: replace a saved game, delete one, replace a film, delete one.
std::vector<std::string> replay_prompt_strings();

// '!new' and its background, 'vkrv' and 'in04'.
std::vector<content_tag> new_game_dialog_tags();
// 'stgt', 'stpt', 'suyw', 'su01' and 'irp!'.
std::vector<content_tag> tag_picker_tags();
// Three single-player maps (one plain, one with anti-clumping, one with the first game's rules), not marked as
// taking the first game's rules, with a solo icon and a banner. The maps are listing headers only.
content_monolithic_file demo_solo_maps_plugin();

} // namespace vesk
