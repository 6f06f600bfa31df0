// projectile_writer_test.cpp: the weapons' 'proj' records go to disk big-endian field by field, the damage they
// carry included.

#include <gtest/gtest.h>

#include "content/projectile_writer.h"
#include "support/big_endian.h"

namespace vesk {
namespace {

// Builds a strike, an arrow and a bomb around the same damage and checks the bytes of each written
// record at fixed offsets. The values are put together from single bytes, high byte first, so the
// result does not depend on the host's byte order: 0x01 then 0x23 gives 0x0123. The record's size
// is asserted before any read, because get_be16 does not check its offset.
uint16_t get_be16(const std::vector<byte> &data, size_t offset)
{
    return uint16_t((uint16_t(data[offset]) << 8) | data[offset + 1]);
}

TEST(projectile_writer, a_weapons_damage_is_stored_big_endian_inside_its_record)
{
    // Offsets in the field table count from here, so the field at 14 is read at byte 118 of the
    // record.
    constexpr size_t DAMAGE_OFFSET = 104;
    constexpr tag GROUP = make_tag("tgb1");
    // Distinct values in each half of every 16-bit field, so that a field left unswapped or swapped as part of a
    // wider one shows.
    const damage_definition damage = make_damage(_damage_explosion,
        _damage_area_of_effect_flag | _damage_cannot_hurt_owner_flag, 0x0123, 0x0045, 0x0067, {0x0102, 0x0034, 0x0056});
    const struct {
        const char *name;
        projectile_definition definition;
        uint32_t flags;
        uint32_t group;
    } rows[] = {
        {"strike", make_melee_strike_definition(make_tag("tc01"), make_tag("to01"), 3, damage),
            _projectile_is_melee_attack_flag | _projectile_cannot_be_accelerated_flag, uint32_t(NONE)},
        {"arrow", make_arrow_definition(make_tag("tc01"), make_tag("to02"), 4, damage),
            _projectile_can_be_mirrored_flag | _projectile_detonates_at_rest_flag, uint32_t(NONE)},
        {"bomb", make_bomb_definition(make_tag("tc01"), make_tag("to03"), 5, damage, GROUP),
            _projectile_detonates_at_rest_flag | _projectile_can_animate_backwards_flag, GROUP},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const content_tag written = make_projectile_tag(make_tag("tp01"), row.name, row.definition);
        ASSERT_EQ(written.data.size(), size_t(PROJECTILE_DEFINITION_SIZE));
        EXPECT_EQ(written.group_tag, PROJECTILE_DEFINITION_GROUP_TAG);
        EXPECT_EQ(test::get_be32(written.data, 0), row.flags);
        EXPECT_EQ(test::get_be32(written.data, 4), make_tag("tc01"));
        EXPECT_EQ(test::get_be32(written.data, 16), row.group);
        // Disk order differs from make_damage's argument order: 0x0067 is passed before the braced
        // three but stored after them, at 14. On a little-endian host, an unswapped 0x0123 would
        // read as 0x2301, and swapping it together with 0x0045 as one 32-bit value would put
        // 0x0045 at offset 4.
        const struct {
            size_t offset;
            uint16_t value;
        } fields[] = {
            {0, uint16_t(_damage_explosion)},
            {2, uint16_t(_damage_area_of_effect_flag | _damage_cannot_hurt_owner_flag)},
            {4, 0x0123},
            {6, 0x0045},
            {8, 0x0102},
            {10, 0x0034},
            {12, 0x0056},
            {14, 0x0067},
        };
        for (const auto &field : fields)
            EXPECT_EQ(get_be16(written.data, DAMAGE_OFFSET + field.offset), field.value) << field.offset;
    }
}

} // namespace
} // namespace vesk
