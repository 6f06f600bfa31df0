// object_fixture.h: a map built with the content writer and loaded through the engine, with the object table
// started on it, object definitions made in memory, and a check of the cell lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "game/vesk_versions.h"
#include "support/mesh_fixture.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"

namespace vesk::test {

inline void initialize_objects_once()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    initialize_world_subsystems_once();
    initialize_objects();
}

class object_fixture : public mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        initialize_objects_once();
    }
    void TearDown() override
    {
        end_map();
        mesh_fixture::TearDown();
    }

    // A map of the given version and terrain, loaded with an empty object table.
    ::testing::AssertionResult start_map(int32_t version, const content_map &map = flat_map(1, 1),
        std::vector<content_tag> extra = {})
    {
        end_map();
        current_gameplay_version = version;
        if (auto written = write_map(map, std::move(extra)); !written) return written;
        if (!load()) return ::testing::AssertionFailure() << "the map did not load";
        objects_started = true;
        definition_count = 0;
        return ::testing::AssertionSuccess();
    }
    void end_map()
    {
        if (!objects_started) return;
        // The map's load started the objects, so its unload ends them.
        unload();
        objects_started = false;
    }

    int16_t add_definition(const object_definition &definition)
    {
        tag subgroup = make_tag("ob00") + tag(definition_count++);
        return new_definition(&object_definitions, subgroup, &definition);
    }
    static object_definition plain_definition(uint16_t flags = 0)
    {
        object_definition definition = *get_default_object_definition();
        definition.flags = flags;
        return definition;
    }

    static new_object_data at(world_distance x, world_distance y, world_distance z, int16_t type = NONE)
    {
        new_object_data data = {};
        data.type = type;
        data.owner = _object_is_scenery;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {x, y, z};
        data.collection_index = 0;
        return data;
    }
    int16_t make_object(world_distance x, world_distance y, world_distance z, int16_t type = NONE)
    {
        new_object_data data = at(x, y, z, type);
        return new_object(&data);
    }

    // Every live object but a parasite in exactly the list of the cell under it, none twice, parasites in none.
    // Objects taken off the map on purpose are expected in no list.
    static ::testing::AssertionResult cell_lists_hold(const std::vector<int16_t> &off_map = {})
    {
        std::map<int32_t, int> seen;
        std::map<int32_t, bool> parasite;
        for (int32_t i = 0; i < object_data_globals.count; ++i) {
            object_data *object = try_and_get_object_data(i);
            if (object && object->parasitic_object_index != NONE) parasite[object->parasitic_object_index] = true;
        }
        int32_t cells = int32_t(mesh_globals.mesh_width) * mesh_globals.mesh_height;
        for (int32_t c = 0; c < cells; ++c) {
            int guard = 0;
            for (int16_t i = mesh_globals.mesh_cells[c].first_object_index; i != NONE; ++guard) {
                if (guard > MAXIMUM_OBJECTS_PER_MAP) return ::testing::AssertionFailure() << "cell " << c << " loops";
                object_data *object = try_and_get_object_data(i);
                if (!object) return ::testing::AssertionFailure() << "free slot " << i << " in cell " << c;
                if (get_mesh_cell_index(get_object_cell(object)) != c) {
                    return ::testing::AssertionFailure()
                        << "object " << i << " is listed in cell " << c << " but lies over another";
                }
                if (++seen[i] > 1) return ::testing::AssertionFailure() << "object " << i << " is listed twice";
                i = object->next_object_index;
            }
        }
        for (int32_t i = 0; i < object_data_globals.count; ++i) {
            if (!try_and_get_object_data(i)) continue;
            bool taken_off = std::find(off_map.begin(), off_map.end(), i) != off_map.end();
            int expected = parasite.count(i) || taken_off ? 0 : 1;
            if (seen[i] != expected) {
                return ::testing::AssertionFailure() << "object " << i << " is listed " << seen[i] << " times, "
                                                     << (expected ? "not a parasite" : "a parasite");
            }
        }
        return ::testing::AssertionSuccess();
    }

    bool objects_started = false;
    int definition_count = 0;
};

} // namespace vesk::test
