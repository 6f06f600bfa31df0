// mesh_test.cpp: maps load from their tags, refuse corrupt data blocks, and answer the terrain queries under the
// version rules films rely on.

#include <gtest/gtest.h>

#include "support/mesh_fixture.h"

namespace vesk {
namespace {

using test::mesh_fixture;

TEST_F(mesh_fixture, the_demo_map_loads_with_its_sizes)
{
    std::vector<content_tag> demo = demo_map_tags();
    ASSERT_TRUE(write_tags_alone(demo));
    test::log_capture log;
    ASSERT_TRUE(load(DEMO_MAP_TAG)) << log.text();
    EXPECT_EQ(mesh_globals.mesh_width, 64);
    EXPECT_EQ(mesh_globals.mesh_height, 64);
    EXPECT_EQ(count_markers(_marker_team), 1);
}

} // namespace
} // namespace vesk
