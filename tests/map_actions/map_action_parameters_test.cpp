// map_action_parameters_test.cpp: finding parameters through links, the cached lookup against a fresh search, and
// the typed readers.

#include <gtest/gtest.h>

#include <vector>

#include "support/map_actions_fixture.h"

namespace vesk {
namespace {

// Builds small webs of linked actions and checks which parameters a lookup finds in them, in what
// order, and how the typed readers take values out. A plain search that walks the links afresh
// serves as the reference for the cached lookup, which has to give the same answers even right
// after an edit. The remaining tests cover the limits: the number of links followed, elements
// combined, indexes read and actions called.
constexpr tag SUBJ = make_tag("subj");
constexpr tag TICK = make_tag("tick");
constexpr tag VALS = make_tag("vals");

class map_action_lookup : public test::map_actions_fixture {
protected:
    void SetUp() override
    {
        map_actions_fixture::SetUp();
        start();
    }
    // Every match of a fresh search, as (action, parameter) pairs.
    static std::vector<std::pair<int16_t, int16_t>> search(int16_t action_index, uint32_t flags, tag field_name,
        int16_t type = NONE)
    {
        find_map_action_parameter_state state;
        new_find_map_action_parameter_state(&state, action_index, flags, field_name, type);
        std::vector<std::pair<int16_t, int16_t>> found;
        map_action_parameter parameter;
        // The cap of 1000 ends the loop if a fault in the link handling ever made a circle of
        // links search forever; the test then fails on the result instead of hanging.
        while (find_next_map_action_parameter(&state, &parameter) && found.size() < 1000)
            found.emplace_back(parameter.action_index, parameter.parameter_index);
        return found;
    }
    static content_map_action_parameter ticks(int32_t value)
    {
        return content_long_parameter(TICK, _parameter_integer, {value});
    }
    // Adds the link after the action exists, which is what makes circles and self-links possible:
    // both ends must have their identifiers first.
    static void add_link(int16_t from, std::initializer_list<int16_t> to)
    {
        content_map_action_parameter link = link_to(to);
        map_action_parameter parameter;
        ASSERT_TRUE(new_map_action_parameter(&parameter, from, link.field_name, link.type));
        // The elements are kept as bytes and an action identifier takes two, so half their size is
        // the number of links.
        ASSERT_TRUE(set_map_action_parameter(&parameter, int16_t(link.elements.size() / 2), link.elements.data()));
    }
};

TEST_F(map_action_lookup, an_empty_own_parameter_gives_way_to_a_linked_one_unless_empty_arrays_are_asked_for)
{
    int16_t linked = action_with({content_short_parameter(SUBJ, _parameter_monster_identifier, {4, 5, 6})});
    // The empty list is parameter 0 and the link parameter 1; the expected indexes below rely on
    // this order.
    int16_t action = action_with({{SUBJ, _parameter_monster_identifier, {}}, link_to({linked})});
    struct row {
        uint32_t flags;
        bool found;
        // By default the empty list is passed over and the linked one with 3 elements is found.
        // Asking for empty arrays makes the action's own list win with a count of 0. Without links
        // nothing but the empty list is left. The one-element flag refuses both lists, as they
        // hold 0 and 3 elements.
        int16_t action, count;
    } rows[] = {
        {0, true, linked, 3},
        {_return_empty_arrays_flag, true, action, 0},
        {_dont_resolve_links_flag, false, NONE, 0},
        {_dont_resolve_links_flag | _return_empty_arrays_flag, true, action, 0},
        {_only_return_one_element_arrays_flag, false, NONE, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        map_action_parameter parameter = {};
        EXPECT_EQ(get_map_action_parameter(&parameter, action, r.flags, SUBJ, _parameter_monster_identifier), r.found);
        if (!r.found) continue;
        EXPECT_EQ(parameter.action_index, r.action);
        EXPECT_EQ(parameter.count, r.count);
    }
    // A link is returned only when it is not followed.
    map_action_parameter link = {};
    EXPECT_FALSE(get_map_action_parameter(&link, action, 0, LINK_FIELD_NAME, NONE));
    EXPECT_TRUE(get_map_action_parameter(&link, action, _dont_resolve_links_flag, LINK_FIELD_NAME, NONE));
    EXPECT_EQ(link.parameter_index, 1);
    EXPECT_EQ(link.count, 1);
}

TEST_F(map_action_lookup, links_are_searched_breadth_first_and_each_action_once)
{
    // Mutual links: from either side each action is searched once.
    int16_t a = action_with({ticks(1)}), b = action_with({ticks(2)});
    add_link(a, {b});
    add_link(b, {a});
    using found = std::vector<std::pair<int16_t, int16_t>>;
    // From a the search goes to b, whose link leads back to a. That action is already searched, so
    // the circle ends there.
    EXPECT_EQ(search(a, 0, TICK), (found{{a, 0}, {b, 0}}));
    EXPECT_EQ(search(b, 0, TICK), (found{{b, 0}, {a, 0}}));

    // A self-link: the action the search began with is not behind it yet, so it is searched a second time.
    int16_t self = action_with({ticks(3)});
    add_link(self, {self});
    EXPECT_EQ(search(self, 0, TICK), (found{{self, 0}, {self, 0}}));

    // Breadth first: both of c's links before the link of its first link.
    int16_t d = action_with({ticks(4)}), e = action_with({ticks(5)}), f = action_with({ticks(6)});
    add_link(d, {f});
    // The action c has no tick itself. Its links give d and e, and only then comes f, which d
    // links to; a depth-first search would return f before e.
    int16_t c = action_with({});
    add_link(c, {d, e});
    EXPECT_EQ(search(c, 0, TICK), (found{{d, 0}, {e, 0}, {f, 0}}));
    EXPECT_EQ(search(c, _dont_resolve_links_flag, TICK), found{});
}

TEST_F(map_action_lookup, a_full_link_stack_leaves_the_rest_unsearched)
{
    std::vector<int16_t> linked;
    for (int i = 0; i < 70; ++i) linked.push_back(action_with({ticks(i)}));
    int16_t action = new_map_action(NONE);
    content_map_action_parameter link = {LINK_FIELD_NAME, _parameter_action_identifier, {}};
    for (int16_t index : linked) {
        int16_t identifier = get_map_action_identifier(index);
        // Appends the two bytes of each identifier, as the element list holds raw bytes.
        link.elements.insert(link.elements.end(), reinterpret_cast<byte *>(&identifier),
            reinterpret_cast<byte *>(&identifier) + 2);
    }
    map_action_parameter parameter;
    ASSERT_TRUE(new_map_action_parameter(&parameter, action, LINK_FIELD_NAME, _parameter_action_identifier));
    ASSERT_TRUE(set_map_action_parameter(&parameter, 70, link.elements.data()));
    auto found = search(action, 0, TICK);
    // Of the 70 links, the first 63 are searched, linked[0] to linked[62]. The rest are dropped
    // without an error, so a script with more links silently loses them.
    ASSERT_EQ(found.size(), 63u);
    EXPECT_EQ(found.back().first, linked[62]);
    // Nor through the lookup.
    int32_t late = 1;
    // Placed on the first action beyond the limit. The lookup misses it through the link but finds
    // it when started at linked[63] itself, so the miss comes from the limit and not from the
    // parameter.
    ASSERT_TRUE(set_unique_map_action_parameter(linked[63], make_tag("late"), _parameter_integer, 1, &late));
    EXPECT_FALSE(get_map_action_parameter(nullptr, action, 0, make_tag("late"), NONE));
    EXPECT_TRUE(get_map_action_parameter(nullptr, linked[63], 0, make_tag("late"), NONE));
}

TEST_F(map_action_lookup, the_cache_answers_what_a_fresh_search_answers)
{
    // 70 parameters: the cache holds 64 handles, the later ones come from a search of its own.
    int16_t action = new_map_action(NONE);
    for (int32_t i = 0; i < 70; ++i) {
        // Gives each parameter a name of its own, such as "p65x" for 65, so a lookup can match
        // only one of them.
        char name[5] = {'p', char('0' + i / 10), char('0' + i % 10), 'x', 0};
        int32_t values[2] = {i, -i};
        ASSERT_TRUE(
            set_unique_map_action_parameter(action, make_tag(name), _parameter_integer, int16_t(1 + i % 2), values));
    }
    map_action_parameter parameter = {};
    ASSERT_TRUE(get_map_action_parameter(&parameter, action, 0, make_tag("p65x"), NONE));
    // Index 65 lies past the 64 cached handles, so a lookup that trusted the cache alone would
    // report it missing.
    EXPECT_EQ(parameter.parameter_index, 65);

    // Every name and type of a small linked script, with every flag, against a fresh search.
    int16_t a = action_with({ticks(1), {SUBJ, _parameter_monster_identifier, {}},
        content_long_parameter(VALS, _parameter_integer, {1, 2})});
    int16_t b = action_with({content_short_parameter(SUBJ, _parameter_monster_identifier, {7}), ticks(2)});
    add_link(a, {b});
    const tag names[] = {TICK, SUBJ, VALS, LINK_FIELD_NAME, make_tag("none"), tag(NONE)};
    const int16_t types[] = {NONE, _parameter_integer, _parameter_monster_identifier, _parameter_action_identifier};
    const uint32_t flag_sets[] = {0, _dont_resolve_links_flag, _return_empty_arrays_flag,
        _dont_resolve_links_flag | _return_empty_arrays_flag, _only_return_one_element_arrays_flag};
    // Three starting actions, five flag sets, six names and four types make 360 combinations,
    // misses included. The starts have a link to follow, a linked action without links, and a list
    // longer than the cache.
    for (int16_t start : {a, b, action}) {
        for (uint32_t flags : flag_sets) {
            for (tag name : names) {
                for (int16_t type : types) {
                    find_map_action_parameter_state state;
                    new_find_map_action_parameter_state(&state, start, flags, name, type);
                    // Both start zeroed and are compared only after a hit, as a miss leaves
                    // nothing to compare.
                    map_action_parameter fresh = {}, cached = {};
                    bool fresh_found = find_next_map_action_parameter(&state, &fresh);
                    ASSERT_EQ(get_map_action_parameter(&cached, start, flags, name, type), fresh_found);
                    if (!fresh_found) continue;
                    EXPECT_EQ(cached.action_index, fresh.action_index);
                    EXPECT_EQ(cached.parameter_index, fresh.parameter_index);
                    EXPECT_EQ(cached.count, fresh.count);
                }
            }
        }
    }
}

TEST_F(map_action_lookup, an_edit_between_two_lookups_of_one_tick_is_seen)
{
    int16_t linked = action_with({});
    int16_t action = action_with({link_to({linked})});
    // This miss comes first on purpose: the answer "not found" may now be cached, and the edit
    // that follows happens in the same tick on the linked action, not on the one asked.
    EXPECT_FALSE(get_map_action_parameter(nullptr, action, 0, TICK, NONE));
    const int32_t one = 1;
    ASSERT_TRUE(set_unique_map_action_parameter(linked, TICK, _parameter_integer, 1, &one));
    map_action_parameter parameter = {};
    EXPECT_TRUE(get_map_action_parameter(&parameter, action, 0, TICK, NONE));
    EXPECT_EQ(parameter.action_index, linked);
    // And a new tick with its edits in between.
    game_.game_time = 1;
    // The link in the asking action remains, but it now names an action that is gone. The lookup
    // must neither return the old answer nor follow the dead link.
    delete_map_action(linked);
    EXPECT_FALSE(get_map_action_parameter(nullptr, action, 0, TICK, NONE));
}

TEST_F(map_action_lookup, combined_elements_stop_at_the_maximum)
{
    int16_t linked = action_with({content_long_parameter(VALS, _parameter_integer, {6, 7, 8, 9, 10, 11})});
    // The empty list in front adds nothing and must not end the collecting; the own five values
    // come before the six linked ones.
    int16_t action = action_with({{VALS, _parameter_integer, {}},
        content_long_parameter(VALS, _parameter_integer, {1, 2, 3, 4, 5}), link_to({linked})});
    struct row {
        int32_t maximum;
        std::vector<int32_t> expected;
    } rows[] = {
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0, {}},
    };
    for (const row &r : rows) {
        // Larger than any maximum used here and filled with -1, so a count that claimed more
        // elements than were written would show up as -1 in the comparison.
        std::vector<int32_t> data(32, -1);
        int32_t count = get_combined_map_action_parameter(action, VALS, _parameter_integer, data.data(), r.maximum);
        data.resize(size_t(count));
        EXPECT_EQ(data, r.expected) << r.maximum;
    }
    int32_t unused;
    // Elements of unknown type have no size to copy by, so combining needs a definite type and
    // gives 0 for NONE.
    EXPECT_EQ(get_combined_map_action_parameter(action, VALS, NONE, &unused, 8), 0);
}

TEST_F(map_action_lookup, readers_take_one_element_and_refuse_indexes_outside_it)
{
    // Seven numbers make two whole colours and one number left over, which is what the third index
    // below runs into.
    int16_t action = action_with(
        {content_long_parameter(make_tag("colr"), _parameter_integer, {70000, -5, 12, 1, 2, 3, 4}),
            content_short_parameter(SUBJ, _parameter_monster_identifier, {10, 20}),
            content_text_parameter(make_tag("#glo"), "state"), {make_tag("rect"), _parameter_world_rectangle2d, {}}});
    struct row {
        int32_t index;
        bool found;
        rgb_color color;
    } colors[] = {
        {0, true, {65535, 0, 12, 0x1234}},
        {1, true, {1, 2, 3, 0x1234}},
        {2, false, {9, 9, 9, 0x1234}},
        {-1, false, {9, 9, 9, 0x1234}},
    };
    for (const row &r : colors) {
        SCOPED_TRACE(r.index);
        // Filled with other values beforehand, so a refused read shows by leaving 9 in place. The
        // flags are not part of the parameter and stay as they were in every row.
        rgb_color color = {9, 9, 9, 0x1234};
        EXPECT_EQ(get_indexed_color_parameter(action, make_tag("colr"), &color, r.index), r.found);
        EXPECT_EQ(color.red, r.color.red);
        EXPECT_EQ(color.green, r.color.green);
        EXPECT_EQ(color.blue, r.color.blue);
        EXPECT_EQ(color.flags, 0x1234);
    }

    int16_t value = -1;
    EXPECT_TRUE(get_indexed_short_integer_parameter(action, SUBJ, _parameter_monster_identifier, &value, 1));
    EXPECT_EQ(value, 20);
    EXPECT_FALSE(get_indexed_short_integer_parameter(action, SUBJ, _parameter_monster_identifier, &value, 2));
    EXPECT_FALSE(get_indexed_short_integer_parameter(action, SUBJ, _parameter_monster_identifier, &value, -1));
    // Neither refused read has touched the value, so a caller may set a default before reading.
    EXPECT_EQ(value, 20);
    {
        test::log_capture log;
        int32_t wide = 0;
        // Monster identifiers are two bytes wide, so the four-byte reader refuses them and logs
        // its failed check instead of reading past the element.
        EXPECT_FALSE(get_indexed_long_integer_parameter(action, SUBJ, _parameter_monster_identifier, &wide, 0));
        EXPECT_TRUE(log.contains("get_parameter_definition(type)->size==4")) << log.text();
    }
    byte first = 0;
    EXPECT_TRUE(get_indexed_byte_parameter(action, make_tag("#glo"), _parameter_character, &first, 0));
    EXPECT_EQ(first, 's');
    world_rectangle2d rectangle = {};
    EXPECT_FALSE(get_indexed_world_rectangle2d_parameter(action, make_tag("rect"), &rectangle, 0));

    char state[6] = {};
    // The text is stored with its terminator, 6 bytes in all. A size of 5 is refused outright
    // rather than cut short.
    EXPECT_FALSE(get_map_action_structure(action, make_tag("#glo"), 5, state));
    EXPECT_TRUE(get_map_action_structure(action, make_tag("#glo"), 6, state));
    EXPECT_STREQ(state, "state");
}

// The lookup takes a plain function, which cannot carry state of its own, so the calls are noted
// in this shared list. It has to be cleared before each use.
std::vector<int16_t> called;
void note_call(int16_t action_index)
{
    called.push_back(action_index);
}

TEST_F(map_action_lookup, identifier_lists_call_for_thirty_actions_and_test_their_success)
{
    int16_t a = new_map_action(NONE), b = new_map_action(NONE);
    get_map_action(b)->flags |= _map_action_succeeded_flag;
    const int16_t ida = get_map_action_identifier(a), idb = get_map_action_identifier(b), gone = 0x1111;
    std::vector<int16_t> list = {ida, gone, idb};
    while (list.size() < 32) list.push_back(ida);
    int16_t holder = new_map_action(NONE);
    ASSERT_TRUE(set_unique_map_action_parameter(holder, make_tag("acti"), _parameter_action_identifier,
        int16_t(list.size()), list.data()));
    called.clear();
    EXPECT_TRUE(call_functions_with_actions_in_parameter(note_call, holder, make_tag("acti")));
    ASSERT_EQ(called.size(), 30u);
    EXPECT_EQ(called[0], a);
    // An identifier without an action still results in a call, with NONE, so a function used this
    // way must accept NONE.
    EXPECT_EQ(called[1], NONE);
    EXPECT_EQ(called[2], b);
    called.clear();
    // The holder has no "deac" parameter: the result is false and nothing is called.
    EXPECT_FALSE(call_functions_with_actions_in_parameter(note_call, holder, make_tag("deac")));
    EXPECT_TRUE(called.empty());

    struct row {
        std::vector<int16_t> identifiers;
        boolean all;
        bool expected;
    } rows[] = {
        {{ida, idb}, false, true},
        {{ida, gone}, false, false},
        {{ida, idb}, true, false},
        {{gone, idb}, true, true}, // an identifier of no action is passed over
        {{}, true, true},
        {{}, false, false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(test_actions_for_success(r.identifiers.data(), int32_t(r.identifiers.size()), r.all), r.expected);
    }
}

} // namespace
} // namespace vesk
