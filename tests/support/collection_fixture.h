// collection_fixture.h: the shapes module started for a map on the foundation files, collections written by the
// content tools as local tags and loaded through the collection definitions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "sound/sound_manager.h"
#include "support/definition_fixtures.h"

namespace vesk::test {

class collection_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        if (!collection_definitions.definitions) initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        reset_shading_table_permutation_data();
        saved_gameplay_version = current_gameplay_version;
        reset_error_state();
    }
    void TearDown() override
    {
        current_gameplay_version = saved_gameplay_version;
        dispose_shapes_from_old_map();
        dispose_sound_manager_from_old_map();
        reset_error_state();
    }

    // The tag written as a local tag of its own and loaded; its index, or NONE.
    int16_t load(const std::vector<byte> &data, int16_t version = COLLECTION_VERSION_NUMBER)
    {
        std::string name = "collection " + std::to_string(++written);
        last_tag = write_local_tag(COLLECTION_GROUP_TAG, name.c_str(), version, std::string(data.begin(), data.end()));
        last_name = name;
        if (last_tag == tag(NONE)) return NONE;
        return try_definition_tag_to_index(&collection_definitions, last_tag, true, false);
    }
    int16_t load(const content_collection &collection) { return load(build_collection_tag_data(collection)); }

    open_tag_system tags;
    int32_t saved_gameplay_version = 0;
    int written = 0;
    tag last_tag = 0;
    std::string last_name;
};

} // namespace vesk::test
