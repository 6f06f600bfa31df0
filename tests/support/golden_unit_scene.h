// golden_unit_scene.h: a soldier standing by the lake, selected: its frame in the friendly colour, its vitality and
// mana bars, as the target of a cattle drive the orange frame around it, and its overhead label. The tags it needs
// and the one place that sets it up, where further decorations of the unit join.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/demo_interface.h"
#include "content/font_writer.h"
#include "content/string_list_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "game/new_game_data.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "shell/vesk.h"
#include "support/golden_lake_scenes.h"
#include "support/monster_definition_slots.h"
#include "support/soldier.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk::test {

inline constexpr tag GOLDEN_UNIT_OBJECT_TAG = make_tag("gu00");
// On the lake's south shore, 700 units ahead of its camera.
inline constexpr world_point2d GOLDEN_UNIT_POSITION = {4096, 9000};

inline constexpr tag GOLDEN_UNIT_LABELS_TAG = make_tag("gul0");
inline constexpr char GOLDEN_UNIT_LABEL[] = "Hold";

inline std::vector<content_tag> golden_unit_tags()
{
    std::vector<content_tag> tags = demo_font_tags();
    tags.push_back(make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "demo soldier", demo_unit_collection()));
    tags.push_back(make_collection_tag(DEMO_INTERFACE_COLLECTION_TAG, "interface", demo_interface_collection()));
    tags.push_back(make_string_list_tag(GOLDEN_UNIT_LABELS_TAG, "labels", {GOLDEN_UNIT_LABEL}));
    return tags;
}

struct golden_unit {
    int16_t object_index = NONE;
    int16_t monster_index = NONE;
};

// The unit's label as the unit indicators action shows it by default: interface font 1, plain, white, centred, for
// 300 ticks. Needs the overhead text table and the fonts started for the map.
inline bool label_golden_unit(const golden_unit &unit)
{
    overhead_text_data label = {};
    label.monster_index = unit.monster_index;
    label.string_list_index = string_list_tag_to_string_index(GOLDEN_UNIT_LABELS_TAG);
    label.string_index = 0;
    label.font_index = get_interface_font_index(1);
    label.style = NONE;
    label.color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    label.text_flags = _draw_string_center_horizontal_flag;
    label.timer = 300;
    if (label.string_list_index == NONE || label.font_index == NONE) return false;
    int16_t index = new_overhead_text(&label);
    get_monster_data(unit.monster_index)->current_overhead_text_index = index;
    return index != NONE;
}

// The soldier on a loaded lake map whose units and players have started for it (the local player, player 0, on
// team 0): the local player's own unit of team 0, in a local cattle drive, selected, at 600 of 1000 vitality and
// 40 of 100 mana, 12 units round and 32 high, with its label. False when a piece is missing.
inline bool place_golden_unit(golden_unit *unit)
{
    int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_UNIT_COLLECTION_TAG, true, false);
    int16_t interface = try_definition_tag_to_index(&collection_definitions, DEMO_INTERFACE_COLLECTION_TAG, true,
        false);
    if (collection == NONE || interface == NONE) return false;
    set_interface_collection(interface, 0);
    game_.type = _game_type_local;
    game_.scoring = _game_scoring_cattle_drive;

    object_definition definition = *get_default_object_definition();
    definition.flags = _draw_selection_box_flag | _draw_vitality_box_flag;
    int16_t type = new_definition(&object_definitions, GOLDEN_UNIT_OBJECT_TAG, &definition);
    monster_definition *kind = test::monster_definition_slot(0);
    if (type == NONE || !kind) return false;
    kind->maximum_mana = 100;

    world_location3d location = {};
    location.position = {GOLDEN_UNIT_POSITION.x, GOLDEN_UNIT_POSITION.y, get_mesh_height(&GOLDEN_UNIT_POSITION, 0)};
    location.yaw = 49152; // facing the camera
    int16_t index = new_soldier(location, collection, type, 0, 0);
    if (index == NONE) return false;
    object_data *object = get_object_data(index);
    object->vitality = 600;
    object->flags |= _object_is_selected_flag;
    monster_data *monster = get_monster_data(object->owner_index);
    monster->mana = 40;
    monster->extra_flags = _monster_is_netgame_target_extra_flag;
    unit->object_index = index;
    unit->monster_index = object->owner_index;
    return label_golden_unit(*unit);
}

// 700 units south of the soldier, 300 up, looking north and down at it, the lake behind.
inline view_data golden_unit_view()
{
    view_data view = golden_view({GOLDEN_UNIT_POSITION.x, GOLDEN_UNIT_POSITION.y - 700, 300}, 16384, 61536, false);
    view.flags &= ~uint32_t(_render_view_omit_objects_flag);
    return view;
}

} // namespace vesk::test
