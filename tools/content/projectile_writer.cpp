// projectile_writer.cpp: projectile ('proj'), projectile group ('prgr') and wind ('wind') definition tags, and the
// record-to-tag conversion the definition writers of this folder share.

#include "content/projectile_writer.h"

#include <vector>

namespace vesk {

content_tag make_swapped_record_tag(tag group_tag, tag subgroup_tag, const char *name, const void *record,
    int16_t size, const byte_swap_code *codes)
{
    std::vector<byte> stored(static_cast<const byte *>(record), static_cast<const byte *>(record) + size);
    byte_swap_data(name, stored.data(), size, 1, codes);
    return make_content_tag(group_tag, subgroup_tag, name, std::move(stored));
}

} // namespace vesk
