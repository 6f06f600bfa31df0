// tag_groups.cpp: the tag groups.

#include "foundation/tag_groups.h"

namespace vesk {

struct tag_group_definition {
    tag group_tag;
    char name[64];
};

static tag_group_definition tag_groups[] = {
    {PREFERENCES_GROUP_TAG, "preferences"},
    {RECORDING_GROUP_TAG, "recordings"},
    {SAVED_GAME_GROUP_TAG, "saved games"},
};

static tag_group_definition *find_tag_group(tag group_tag)
{
    for (tag_group_definition &group : tag_groups) {
        if (group.group_tag == group_tag) return &group;
    }
    return nullptr;
}

const char *tag_group_get_name(tag group_tag)
{
    tag_group_definition *group = find_tag_group(group_tag);
    return group ? group->name : nullptr;
}

bool tag_group_set_name(tag group_tag, const char *name)
{
    tag_group_definition *group = find_tag_group(group_tag);
    if (!group) return false;
    strlcpy(group->name, name, sizeof(group->name));
    return true;
}

} // namespace vesk
