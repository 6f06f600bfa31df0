// units_private.h: what the modules of units and players share and nothing else reads.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "game/vesk_versions.h"

namespace vesk {

// Every version rule of units and players asks this one question: "above 1300" is gameplay_version_above(1300),
// "1300 and lower" its negation, so that no gate can be written with the wrong comparison.
inline bool gameplay_version_above(int32_t gameplay_version)
{
    return current_gameplay_version > gameplay_version;
}

// A definition's reference to a tag of another kind: NONE (and with zero_is_none 0) names nothing; a tag that does not
// resolve clears resolved. A kind that is not running (a tool, a fixture) resolves nothing and fails nothing.
int16_t resolve_unit_kind_reference(tag group, file_tag subgroup, bool *resolved, bool zero_is_none = false);

} // namespace vesk
