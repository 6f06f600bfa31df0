// map_action_writer.cpp: a map's script built with the engine's own action operations and written in its stored
// form.

#include "content/map_action_writer.h"

#include <cstdlib>
#include <cstring>

#include "content/mesh_writer.h"
#include "foundation/datum_arrays.h"

namespace vesk {

namespace {

// The tags the engine's procedure table registers, and the prohibited teams action, which has no procedure.
constexpr tag known_action_tags[] = {make_tag("guar"), make_tag("grou"), make_tag("rout"), make_tag("spup"),
    make_tag("gene"), make_tag("move"), make_tag("atta"), make_tag("plat"), make_tag("plmo"), make_tag("plsc"),
    make_tag("squa"), make_tag("mung"), make_tag("endg"), make_tag("tuni"), make_tag("ctrl"), make_tag("wand"),
    make_tag("acli"), make_tag("surr"), make_tag("look"), make_tag("part"), make_tag("snif"), make_tag("goal"),
    make_tag("plan"), make_tag("ngty"), make_tag("pick"), make_tag("lead"), make_tag("obco"), make_tag("legi"),
    make_tag("geom"), make_tag("moef"), make_tag("knot"), make_tag("lock"), make_tag("foll"), make_tag("mece"),
    make_tag("sham"), make_tag("suic"), make_tag("mele"), make_tag("girl"), make_tag("assa"), make_tag("invi"),
    make_tag("mean"), make_tag("ligh"), make_tag("dela"), make_tag("moma"), make_tag("anim"), make_tag("miss"),
    make_tag("plyc"), make_tag("math"), make_tag("quni"), make_tag("scor"), make_tag("end2"), make_tag("soun"),
    make_tag("obmo"), make_tag("ambi"), make_tag("lpgr"), make_tag("fade"), make_tag("uind"), make_tag("chic"),
    make_tag("deer"), make_tag("soar"), make_tag("peas"), make_tag("bear"), make_tag("prta")};
// The 62 procedure tags plus "prta" make 63. A tag added to or dropped from the list must change
// this count and the one in the header's comment.
static_assert(sizeof(known_action_tags) / sizeof(known_action_tags[0]) == 63);

// Copies the values as raw bytes, so three int16_t values give 6 bytes. T has to match the layout
// of the type passed beside it: nothing here compares the two, and add_action only tests that the
// bytes divide evenly into elements.
template <typename T>
content_map_action_parameter parameter_of(field_tag field_name, int16_t type, std::initializer_list<T> values)
{
    content_map_action_parameter parameter = {field_name, type, {}};
    parameter.elements.resize(values.size() * sizeof(T));
    // An empty list may have a null begin(), which memcpy must not be given even for zero bytes.
    if (values.size()) memcpy(parameter.elements.data(), values.begin(), parameter.elements.size());
    return parameter;
}

// Enters one row in the engine's table. A false return can leave the action there half filled,
// which is harmless only because build_map_actions_block then skips the export and disposes of the
// whole table.
bool add_action(const content_map_action &row)
{
    if (!content_action_tag_is_known(row.tag)) return false;
    int16_t index = new_map_action(NONE);
    if (index == NONE) return false;
    // A row with identifier 0 keeps the one the table gave it. Explicit identifiers are not
    // compared with those of other rows here.
    if (row.identifier != 0) set_datum_identifier(&map_actions, index, row.identifier);
    map_action *action = get_map_action(index);
    action->tag = row.tag;
    action->flags = row.flags;
    action->deactivation_mode = row.deactivation_mode;
    action->visual_indent = row.visual_indent;
    set_map_action_trigger_time(index, row.trigger_time_lower_bound, row.trigger_time_delta);
    for (const content_map_action_parameter &row_parameter : row.parameters) {
        map_action_parameter parameter;
        if (!new_map_action_parameter(&parameter, index, row_parameter.field_name, row_parameter.type)) return false;
        int32_t size = get_parameter_size(row_parameter.type, 1, false);
        // The size is tested first so that the remainder never divides by zero. With 4-byte
        // elements, 12 bytes pass as three elements, while 10 bytes fail the row.
        if (size <= 0 || row_parameter.elements.size() % size_t(size) != 0) return false;
        auto count = int16_t(row_parameter.elements.size() / size_t(size));
        // A row without elements, such as a plain flag, is complete once its parameter exists, so
        // no values are set for it.
        if (count > 0 && !set_map_action_parameter(&parameter, count, row_parameter.elements.data())) return false;
    }
    return true;
}

} // namespace

bool content_action_tag_is_known(action_tag action)
{
    // NONE marks an action without a procedure, such as a wave container, and is as valid as a
    // listed tag.
    if (action == tag(NONE)) return true;
    for (tag known : known_action_tags) {
        if (known == action) return true;
    }
    return false;
}

content_map_action_parameter content_text_parameter(field_tag field_name, const char *text)
{
    content_map_action_parameter parameter = {field_name, _parameter_character, {}};
    // The terminating NUL is stored as an element of its own, so "abc" gives four. The text must
    // not be null.
    parameter.elements.assign(text, text + strlen(text) + 1);
    return parameter;
}

content_map_action_parameter content_flag_parameter(field_tag field_name)
{
    return {field_name, _parameter_flag, {}};
}

content_map_action_parameter content_short_parameter(field_tag field_name, int16_t type,
    std::initializer_list<int16_t> values)
{
    return parameter_of(field_name, type, values);
}

content_map_action_parameter content_long_parameter(field_tag field_name, int16_t type,
    std::initializer_list<int32_t> values)
{
    return parameter_of(field_name, type, values);
}

content_map_action_parameter content_point2d_parameter(field_tag field_name,
    std::initializer_list<world_point2d> points)
{
    return parameter_of(field_name, _parameter_world_point2d, points);
}

content_map_action content_prohibited_teams_action(int32_t scoring, std::initializer_list<int32_t> teams)
{
    content_map_action action;
    action.tag = make_tag("prta");
    // One integer list holds both parts: the scoring type comes first and the teams follow.
    // Scoring 2 with teams 0 and 3 is stored as 2, 0, 3.
    content_map_action_parameter list = content_long_parameter(make_tag("team"), _parameter_integer, {scoring});
    for (int32_t team : teams) {
        const byte *bytes = reinterpret_cast<const byte *>(&team);
        list.elements.insert(list.elements.end(), bytes, bytes + sizeof(team));
    }
    action.parameters.push_back(list);
    return action;
}

bool build_map_actions_block(const std::vector<content_map_action> &actions, int32_t *count, std::vector<byte> *block)
{
    *count = 0;
    // Both results are cleared before the first test, so a refused call does not leave an earlier
    // script behind.
    block->clear();
    if (map_actions_initialized()) return false;
    initialize_map_actions_for_new_map();
    bool built = map_actions_initialized();
    // After the first row that fails, built stays false and the remaining rows are not added.
    for (const content_map_action &row : actions) built = built && add_action(row);
    int32_t size = 0;
    byte *stored = built ? export_map_actions(count, &size) : nullptr;
    if (stored) block->assign(stored, stored + size);
    free(stored);
    // Reached after a failed row or export too. If the table stayed initialized, the next call
    // would be refused by the test at the top.
    dispose_map_actions_from_old_map();
    return stored != nullptr;
}

bool add_map_actions(content_map *map, const std::vector<content_map_action> &actions)
{
    // Count and block are written together because the mesh header stores both. A second call
    // replaces the map's script and does not append to it.
    return build_map_actions_block(actions, &map->map_action_count, &map->map_actions);
}

} // namespace vesk
