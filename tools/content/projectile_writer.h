// projectile_writer.h: projectile ('proj'), projectile group ('prgr') and wind ('wind') definition tags, and the
// record-to-tag conversion the definition writers of this folder share.
#pragma once

#include <cstdint>

#include "content/content_writer.h"
#include "foundation/byte_swapping.h"

namespace vesk {

// A fixed-size record in host order, converted to disk order with its code table.
content_tag make_swapped_record_tag(tag group_tag, tag subgroup_tag, const char *name, const void *record,
    int16_t size, const byte_swap_code *codes);

} // namespace vesk
