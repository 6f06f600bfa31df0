// tag_groups.h: the 40 tag groups, with the folder each keeps its local tags in, and the rules for tag names.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Defines the vocabulary for tag groups: their flags, the foundation files they default to, the
// record that ties these together, and the four-character codes that identify them. A code is the
// key for the lookups declared at the end, which lead to a record or to one value from it. The
// records are shared, so a name set through one call is seen by later callers.
enum : uint32_t {
    _tag_group_is_game_critical_bit,
    _tag_group_is_local_bit,
    _tag_group_renames_duplicates_bit,
    NUMBER_OF_TAG_GROUP_FLAGS,

    // The masks come from the bit numbers above and are 1, 2 and 4, so a group that is both local
    // and renames duplicates has flags of 6.
    _tag_group_is_game_critical_flag = 1u << _tag_group_is_game_critical_bit,
    _tag_group_is_local_flag = 1u << _tag_group_is_local_bit,
    _tag_group_renames_duplicates_flag = 1u << _tag_group_renames_duplicates_bit,
};

// The order matches the install file names in tag_files.h, which begin at
// FIRST_FOUNDATION_TAG_FILENAME: the large file is 2 here and string 3 + 2 = 5 there. Keep both
// lists in step.
enum : int16_t {
    _foundation_tag_file_small,
    _foundation_tag_file_medium,
    _foundation_tag_file_large,
    _foundation_tag_file_small_interface,
    _foundation_tag_file_large_interface,
    NUMBER_OF_FOUNDATION_TAG_FILES
};

// Sizes the table and bounds the loops over it, so it must change together with the rows in
// tag_groups.cpp.
inline constexpr int NUMBER_OF_TAG_GROUPS = 40;
// Counted in bytes without the closing zero; the 32-byte name field of tag_file_info holds exactly
// this much.
inline constexpr int TAG_NAME_LENGTH = 31;
inline constexpr int TAG_FILE_NAME_LENGTH = 31;

// The record does not own its name. default_foundation_tag_file_index takes a value of the
// _foundation_tag_file enumeration above.
struct tag_group {
    const char *name;
    uint32_t flags;
    tag group_tag;
    int16_t version;
    int16_t default_foundation_tag_file_index;
};

// Each code has one row in the table. Codes must stay distinct, because the search stops at the
// first match and a second row with the same code would not be found by its tag.
inline constexpr tag AMBIENT_SOUND_GROUP_TAG = make_tag("amso");
inline constexpr tag ARTIFACT_GROUP_TAG = make_tag("arti");
inline constexpr tag COLLECTION_REFERENCE_GROUP_TAG = make_tag("core");
inline constexpr tag COLLECTION_GROUP_TAG = make_tag(".256");
inline constexpr tag DETAIL_MAP_GROUP_TAG = make_tag("dmap");
inline constexpr tag DETAIL_TEXTURE_GROUP_TAG = make_tag("dtex");
inline constexpr tag DIALOG_STRING_LIST_GROUP_TAG = make_tag("ditl");
inline constexpr tag DIALOG_GROUP_TAG = make_tag("bina");
inline constexpr tag FONT_GROUP_TAG = make_tag("font");
inline constexpr tag GEOMETRY_GROUP_TAG = make_tag("geom");
inline constexpr tag INTERFACE_GROUP_TAG = make_tag("inte");
inline constexpr tag LIGHTNING_GROUP_TAG = make_tag("ligh");
inline constexpr tag LOCAL_PHYSICS_GROUP_TAG = make_tag("phys");
inline constexpr tag LOCAL_PROJECTILE_GROUP_GROUP_TAG = make_tag("lpgr");
inline constexpr tag MEDIA_GROUP_TAG = make_tag("medi");
inline constexpr tag MESH_EFFECT_GROUP_TAG = make_tag("meef");
inline constexpr tag MESH_LIGHTING_GROUP_TAG = make_tag("meli");
inline constexpr tag MESH_GROUP_TAG = make_tag("mesh");
inline constexpr tag MODEL_GROUP_TAG = make_tag("mode");
inline constexpr tag MODEL_ANIMATION_GROUP_TAG = make_tag("anim");
inline constexpr tag MONSTER_GROUP_TAG = make_tag("mons");
inline constexpr tag OBJECT_GROUP_TAG = make_tag("obje");
inline constexpr tag OBSERVER_CONSTANTS_GROUP_TAG = make_tag("obpc");
inline constexpr tag PARTICLE_SYSTEM_GROUP_TAG = make_tag("part");
inline constexpr tag PREFERENCES_GROUP_TAG = make_tag("pref");
inline constexpr tag PROJECTILE_GROUP_GROUP_TAG = make_tag("prgr");
inline constexpr tag PROJECTILE_GROUP_TAG = make_tag("proj");
inline constexpr tag RECORDING_GROUP_TAG = make_tag("reco");
inline constexpr tag SAVED_GAME_GROUP_TAG = make_tag("save");
inline constexpr tag SCENERY_GROUP_TAG = make_tag("scen");
inline constexpr tag SOUND_LIST_GROUP_TAG = make_tag("soli");
inline constexpr tag SOUND_GROUP_TAG = make_tag("soun");
inline constexpr tag STRING_LIST_GROUP_TAG = make_tag("stli");
inline constexpr tag TEXT_GROUP_TAG = make_tag("text");
inline constexpr tag TEMPLATE_GROUP_TAG = make_tag("temp");
inline constexpr tag UNIT_GROUP_TAG = make_tag("unit");
inline constexpr tag WIND_GROUP_TAG = make_tag("wind");
inline constexpr tag CONNECTOR_GROUP_TAG = make_tag("conn");
inline constexpr tag PRELOAD_GROUP_TAG = make_tag("prel");
inline constexpr tag FORMATION_GROUP_TAG = make_tag("form");

int16_t tag_group_get_index(tag group_tag);
tag_group *tag_group_get(tag group_tag);
// Null starts the walk with the first group, and null comes back after the last, so one loop can
// begin and end with null.
tag_group *tag_group_get_next(tag_group *group);
const char *tag_group_get_name(tag group_tag);
// The text is referred to, not copied: it must outlive its use.
void tag_group_set_name(tag group_tag, const char *name);
int16_t tag_group_count_headers();
// The list needs room for tag_group_count_headers() entries; no length is passed or checked.
void tag_group_get_group_tags(tag *list);
int16_t tag_group_get_group_version(tag group_tag);
// Makes a text a valid tag and file name in place; true when a character had to change or the name was cut.
bool fix_tag_file_name(char *name);

} // namespace vesk
