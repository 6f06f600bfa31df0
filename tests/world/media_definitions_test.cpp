// media_definitions_test.cpp: media definitions resolve their collection reference and the groups they name.

#include <gtest/gtest.h>

#include "support/mesh_fixture.h"

namespace vesk {
namespace {

using test::mesh_fixture;

// Loads a one-submesh map once per row, each time with a media definition whose collection
// reference, surface effect group and small splash group come from the row, and compares the
// result of the load with the row's. A group tag of NONE or 0 counts as no group and loads, while
// a tag that names something absent makes the load fail. Rows that load go on to check that the
// missing groups were resolved to NONE.
TEST_F(mesh_fixture, media_definitions_resolve_what_they_name)
{
    struct row {
        const char *what;
        file_tag reference;
        file_tag surface_effect;
        file_tag splash;
        bool loads;
    };
    const row rows[] = {
        {"no groups at all", DEMO_MEDIA_COLLECTION_REFERENCE_TAG, tag(NONE), tag(NONE), true},
        {"a surface effect tag of 0 is none", DEMO_MEDIA_COLLECTION_REFERENCE_TAG, 0, tag(NONE), true},
        {"a missing collection reference", make_tag("gone"), tag(NONE), tag(NONE), false},
        {"a splash group that does not resolve", DEMO_MEDIA_COLLECTION_REFERENCE_TAG, tag(NONE), make_tag("spla"),
            false},
        {"a surface group that does not resolve", DEMO_MEDIA_COLLECTION_REFERENCE_TAG, make_tag("ripl"), tag(NONE),
            false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        media_definition media = default_content_media_definition();
        media.collection_reference_tag = r.reference;
        media.surface_effect_local_projectile_group_tag = r.surface_effect;
        media.projectile_group_tags[_media_projectile_group_small_splash] = r.splash;
        // The tags form a chain: the media names the collection reference, and that names the
        // landscape collection. No tag called "gone", "spla" or "ripl" is written, so a row that
        // uses one of them points at nothing.
        std::vector<content_tag> tags = {make_media_tag(DEMO_MEDIA_TAG, "water", media),
            make_collection_reference_tag(DEMO_MEDIA_COLLECTION_REFERENCE_TAG, "water", DEMO_LANDSCAPE_TAG),
            make_collection_tag(DEMO_LANDSCAPE_TAG, "landscape", build_landscape_collection(test::flat_map(1, 1))),
            make_mesh_tag(test::TEST_MAP_TAG, "test map", test::flat_map(1, 1))};
        ASSERT_TRUE(write_tags_alone(tags));
        EXPECT_EQ(load(), r.loads);
        // After a refused load there is no map header to take the media type from.
        if (!r.loads) continue;
        for (int16_t purpose = 0; purpose < NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS; ++purpose) {
            EXPECT_EQ(get_mesh_media_projectile_group_type(purpose), NONE);
        }
        auto *loaded = static_cast<const media_definition *>(
            try_and_get_definition(&media_definitions, get_mesh_header()->media_type));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->surface_effect_local_projectile_group_type, NONE);
        EXPECT_EQ(loaded->surface_effect_local_projectile_group, NONE);
        EXPECT_EQ(loaded->effects_per_cell, 1);
        EXPECT_EQ(loaded->time_between_building_effects, 30);
    }
}

} // namespace
} // namespace vesk
