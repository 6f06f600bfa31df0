// tag_groups.cpp: the tag group table and the rules for tag names.

#include "foundation/tag_groups.h"

#include "foundation/errors.h"
#include "foundation/upcalls.h"

namespace vesk {

// Holds one row per tag group and turns free text into names fit for tags and files. The calls
// that take a group tag all reach the table through tag_group_get_index, so an unknown tag gives
// NONE, null, a fixed text or 0 according to the call, and setting a name for one does nothing.
// Even a plain lookup writes the remembered row that the next lookup tries first.
// fix_tag_file_name uses no table data and works only in the caller's buffer.
enum : uint32_t {
    CRITICAL = _tag_group_is_game_critical_flag,
    LOCAL = _tag_group_is_local_flag,
    RENAMES = _tag_group_renames_duplicates_flag,
};

// Not const, because tag_group_set_name replaces names in it and tag_group_get hands out pointers
// into it. There must be exactly NUMBER_OF_TAG_GROUPS rows: one too few leaves a zero-filled last
// row with a null name, one too many does not compile. Row order is the order in which
// tag_group_get_next and tag_group_get_group_tags give the groups.
static tag_group tag_groups[NUMBER_OF_TAG_GROUPS] = {
    {"ambient sounds", 0, AMBIENT_SOUND_GROUP_TAG, 1, _foundation_tag_file_small},
    {"artifacts", CRITICAL, ARTIFACT_GROUP_TAG, 1, _foundation_tag_file_small},
    {"collection references", 0, COLLECTION_REFERENCE_GROUP_TAG, 1, _foundation_tag_file_small},
    {"collections", CRITICAL, COLLECTION_GROUP_TAG, 4, _foundation_tag_file_large},
    {"detail maps", 0, DETAIL_MAP_GROUP_TAG, 2, _foundation_tag_file_small},
    {"detail textures", 0, DETAIL_TEXTURE_GROUP_TAG, 1, _foundation_tag_file_large},
    {"dialog string lists", 0, DIALOG_STRING_LIST_GROUP_TAG, 1, _foundation_tag_file_small_interface},
    {"dialogs", 0, DIALOG_GROUP_TAG, 1, _foundation_tag_file_small},
    {"fonts", 0, FONT_GROUP_TAG, 1, _foundation_tag_file_small_interface},
    {"geometries", CRITICAL, GEOMETRY_GROUP_TAG, 1, _foundation_tag_file_medium},
    {"interface", 0, INTERFACE_GROUP_TAG, 1, _foundation_tag_file_small},
    {"lightning", CRITICAL, LIGHTNING_GROUP_TAG, 1, _foundation_tag_file_small},
    {"local physics", 0, LOCAL_PHYSICS_GROUP_TAG, 1, _foundation_tag_file_small},
    {"local projectile groups", 0, LOCAL_PROJECTILE_GROUP_GROUP_TAG, 1, _foundation_tag_file_small},
    {"media types", CRITICAL, MEDIA_GROUP_TAG, 1, _foundation_tag_file_small},
    {"mesh effect", CRITICAL, MESH_EFFECT_GROUP_TAG, 1, _foundation_tag_file_small},
    {"mesh lighting", 0, MESH_LIGHTING_GROUP_TAG, 1, _foundation_tag_file_small},
    {"meshes", CRITICAL, MESH_GROUP_TAG, 11, _foundation_tag_file_small},
    {"models", CRITICAL, MODEL_GROUP_TAG, 4, _foundation_tag_file_small},
    {"model animations", CRITICAL, MODEL_ANIMATION_GROUP_TAG, 1, _foundation_tag_file_small},
    {"monsters", CRITICAL, MONSTER_GROUP_TAG, 1, _foundation_tag_file_small},
    {"objects", CRITICAL, OBJECT_GROUP_TAG, 1, _foundation_tag_file_small},
    {"observer constants", 0, OBSERVER_CONSTANTS_GROUP_TAG, 1, _foundation_tag_file_small},
    {"particle systems", CRITICAL, PARTICLE_SYSTEM_GROUP_TAG, 1, _foundation_tag_file_small},
    {"preferences", LOCAL, PREFERENCES_GROUP_TAG, 1, _foundation_tag_file_small},
    {"projectile groups", CRITICAL, PROJECTILE_GROUP_GROUP_TAG, 1, _foundation_tag_file_small},
    {"projectiles", CRITICAL, PROJECTILE_GROUP_TAG, 1, _foundation_tag_file_small},
    {"recordings", LOCAL | RENAMES, RECORDING_GROUP_TAG, 3, _foundation_tag_file_small},
    {"saved games", LOCAL | RENAMES, SAVED_GAME_GROUP_TAG, 3, _foundation_tag_file_small},
    {"scenery", CRITICAL, SCENERY_GROUP_TAG, 2, _foundation_tag_file_small},
    {"sound lists", 0, SOUND_LIST_GROUP_TAG, 1, _foundation_tag_file_small},
    {"sounds", 0, SOUND_GROUP_TAG, 1, _foundation_tag_file_small},
    {"string lists", 0, STRING_LIST_GROUP_TAG, 1, _foundation_tag_file_small_interface},
    {"text", 0, TEXT_GROUP_TAG, 1, _foundation_tag_file_small},
    {"templates", 0, TEMPLATE_GROUP_TAG, 1, _foundation_tag_file_small},
    {"units", CRITICAL, UNIT_GROUP_TAG, 1, _foundation_tag_file_small},
    {"wind", CRITICAL, WIND_GROUP_TAG, 1, _foundation_tag_file_small},
    {"connectors", CRITICAL, CONNECTOR_GROUP_TAG, 1, _foundation_tag_file_small},
    {"preloaded data", 0, PRELOAD_GROUP_TAG, 1, _foundation_tag_file_small},
    {"formations", 0, FORMATION_GROUP_TAG, 1, _foundation_tag_file_small},
};

// Lookups come in runs for one group, so the last row found is tried first.
static int16_t last_group_index;

int16_t tag_group_get_index(tag group_tag)
{
    // The remembered row starts at 0 and changes only when a search succeeds, so it is a valid
    // index before the first search and after a failed one.
    if (tag_groups[last_group_index].group_tag == group_tag) return last_group_index;
    for (int16_t index = 0; index < NUMBER_OF_TAG_GROUPS; index++) {
        if (tag_groups[index].group_tag == group_tag) {
            last_group_index = index;
            return index;
        }
    }
    return NONE;
}

tag_group *tag_group_get(tag group_tag)
{
    int16_t index = tag_group_get_index(group_tag);
    return index == NONE ? nullptr : &tag_groups[index];
}

tag_group *tag_group_get_next(tag_group *group)
{
    if (!group) return &tag_groups[0];
    // Pointer subtraction counts rows, not bytes: the last group gives 39, 39 + 1 reaches the
    // count of 40, and the walk ends with null. A pointer that fails the range check ends it the
    // same way.
    ptrdiff_t index = group - tag_groups;
    if (!vassert_true(index>=0 && index<NUMBER_OF_TAG_GROUPS, "tag group %p is not in the table", (void *)group)
            || index + 1 >= NUMBER_OF_TAG_GROUPS) {
        return nullptr;
    }
    return &tag_groups[index + 1];
}

const char *tag_group_get_name(tag group_tag)
{
    tag_group *group = tag_group_get(group_tag);
    return group ? group->name : "<invalid group>";
}

void tag_group_set_name(tag group_tag, const char *name)
{
    tag_group *group = tag_group_get(group_tag);
    if (group) group->name = name;
}

int16_t tag_group_count_headers()
{
    return NUMBER_OF_TAG_GROUPS;
}

void tag_group_get_group_tags(tag *list)
{
    // Entry n of the list belongs to row n, the same number tag_group_get_index gives for that
    // tag.
    for (int index = 0; index < NUMBER_OF_TAG_GROUPS; index++) list[index] = tag_groups[index].group_tag;
}

int16_t tag_group_get_group_version(tag group_tag)
{
    tag_group *group = tag_group_get(group_tag);
    // The rows above have versions of 1 or more, so 0 stands apart as the answer for an unknown
    // tag.
    return group ? group->version : int16_t(0);
}

// These are the printable characters Windows refuses in file names; a slash would also split the
// name into folders.
static bool is_forbidden_in_file_name(int character)
{
    switch (character) {
    case '\\':
    case '/':
    case '|':
    case '"':
    case '<':
    case '>':
    case '*':
    case '?':
    case ':': return true;
    default: return false;
    }
}

// One pass over the text, which can only keep its length or get shorter, so the caller's buffer
// never has to grow. For example "a/b. " becomes "a_b": the slash is replaced, and the run that
// starts at the point is cut off. A name of nothing but blanks and points comes out empty, so
// callers must be ready for that.
bool fix_tag_file_name(char *name)
{
    bool changed = false;
    int16_t pending_run_start = NONE; // first blank or point of a trailing run
    int16_t position = 0;

    for (;;) {
        // Kept because get_next_character moves position past the character, while replacing or
        // cutting needs the place where it begins.
        int16_t start = position;
        int character = get_next_character(name, &position);
        if (character == 0) break;

        if (character == ' ' || character == '.') {
            if (pending_run_start == NONE) pending_run_start = start;
        } else {
            pending_run_start = NONE;
        }
        // The forbidden characters are single ASCII bytes, so one underscore written at start
        // replaces the whole character and moves nothing after it.
        if (character < 256 && is_forbidden_in_file_name(character)) {
            name[start] = '_';
            changed = true;
        }
        // position is now the end of this character in bytes. A text of 31 bytes ends at 31 and
        // passes; a character that ends at 32 or beyond is dropped from its first byte, so a
        // longer character is never split.
        if (position >= TAG_NAME_LENGTH + 1) {
            name[start] = 0;
            changed = true;
            break;
        }
    }
    // Blanks and points inside the name survive, since a later ordinary character clears the run:
    // "a. b" stays as it is.
    if (pending_run_start != NONE) name[pending_run_start] = 0;
    return changed;
}

} // namespace vesk
