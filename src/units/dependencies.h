// dependencies.h: a list of tag pairs (group, subgroup) collected once each.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_NUMBER_OF_DEPENDENCIES = 1000;
// Preferences are never a dependency.
inline constexpr tag PREFERENCES_DEPENDENCY_GROUP_TAG = make_tag("pref");

struct dependency {
    tag group;
    tag subgroup;
};
static_assert(sizeof(dependency) == 8);

void initialize_dependencies();
void dispose_dependencies();
// Appends the pair unless it is held already, the list is full, or the group is preferences.
void add_dependency(tag group, tag subgroup);

// Test seams:
// The pairs held, in the order they were added.
int32_t get_dependencies(const dependency **list);
// The next initialize_dependencies finds no memory for the list.
void fail_next_dependency_list_allocation();

} // namespace vesk
