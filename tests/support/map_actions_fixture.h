// map_actions_fixture.h: map actions started for a map of their own, scripts written by the content writer and
// imported as the mesh loader imports them, and the stored block read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/map_action_writer.h"
#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "support/log_capture.h"

namespace vesk::test {

struct stored_script {
    int32_t count = 0;
    std::vector<byte> block;
};

// The stored form of a script, written while no map holds the engine.
inline stored_script write_script(const std::vector<content_map_action> &actions)
{
    stored_script script;
    EXPECT_TRUE(build_map_actions_block(actions, &script.count, &script.block));
    return script;
}

// What the engine holds now, in its stored form.
inline stored_script export_script()
{
    stored_script script;
    int32_t size = 0;
    byte *block = export_map_actions(&script.count, &size);
    if (block) script.block.assign(block, block + size);
    free(block);
    return script;
}

// The parameters given to the action in the running map, in order; its slot.
inline int16_t add_map_action_parameters(int16_t index, const std::vector<content_map_action_parameter> &parameters)
{
    for (const content_map_action_parameter &row : parameters) {
        map_action_parameter parameter;
        EXPECT_TRUE(new_map_action_parameter(&parameter, index, row.field_name, row.type));
        auto count = int16_t(row.elements.size() / size_t(get_parameter_size(row.type, 1, false)));
        if (count) {
            EXPECT_TRUE(set_map_action_parameter(&parameter, count, row.elements.data()));
        }
    }
    return index;
}

class map_actions_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        started_log_path();
        saved_game_time = game_.game_time;
        game_.game_time = 0;
        reset_error_state();
        dispose_map_actions_from_old_map();
    }
    void TearDown() override
    {
        dispose_map_actions_from_old_map();
        game_.game_time = saved_game_time;
        reset_error_state();
    }
    static void start() { initialize_map_actions_for_new_map(); }
    // A new map, then the script imported; available defaults to the block's own length.
    static bool load(const stored_script &script, int32_t available = NONE)
    {
        start();
        return import_map_actions(script.count, int32_t(script.block.size()), script.block.data(),
            available == NONE ? int32_t(script.block.size()) : available, true);
    }
    // An action with these parameters, made in the running map; its slot.
    static int16_t action_with(const std::vector<content_map_action_parameter> &parameters)
    {
        return add_map_action_parameters(new_map_action(NONE), parameters);
    }
    // The identifier list parameter a link is.
    static content_map_action_parameter link_to(std::initializer_list<int16_t> actions)
    {
        content_map_action_parameter link = {LINK_FIELD_NAME, _parameter_action_identifier, {}};
        for (int16_t index : actions) {
            int16_t identifier = get_map_action_identifier(index);
            const byte *bytes = reinterpret_cast<const byte *>(&identifier);
            link.elements.insert(link.elements.end(), bytes, bytes + 2);
        }
        return link;
    }

    int32_t saved_game_time = 0;
};

// A running map at one gameplay version with the debugging lines on; the version is put back afterwards.
class running_map_actions_fixture : public map_actions_fixture {
protected:
    void SetUp() override
    {
        map_actions_fixture::SetUp();
        saved_version_ = current_gameplay_version;
        current_gameplay_version = 1805;
        start();
        get_map_action_engine_state()->debug = true;
    }
    void TearDown() override
    {
        current_gameplay_version = saved_version_;
        map_actions_fixture::TearDown();
    }
    // An action of the kind with these parameters, made in the running map; its slot.
    static int16_t action_of(tag kind, const std::vector<content_map_action_parameter> &parameters)
    {
        int16_t index = action_with(parameters);
        set_map_action_tag(index, kind);
        return index;
    }

private:
    int32_t saved_version_ = 0;
};

} // namespace vesk::test
