// demo_campaign_sounds.h: what the campaign's epilogues play behind them: a bright tone after a victory and a low one
// after a defeat, each a looping ambient heard all round the listener.
#pragma once

#include <vector>

#include "content/content_writer.h"

namespace vesk {

inline constexpr tag CAMPAIGN_WIN_SOUND_TAG = make_tag("c1sw");
inline constexpr tag CAMPAIGN_LOSS_SOUND_TAG = make_tag("c1sl");

// The two loops and their ambient sounds (CAMPAIGN_WIN_AMBIENT_TAG and CAMPAIGN_LOSS_AMBIENT_TAG).
std::vector<content_tag> campaign_ambient_tags();

} // namespace vesk
