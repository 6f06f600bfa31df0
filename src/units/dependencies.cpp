// dependencies.cpp: a list of tag pairs (group, subgroup) collected once each.

#include "units/dependencies.h"

#include <cstdlib>

#include "foundation/errors.h"

namespace vesk {

namespace {

// Keeps a heap list of distinct tag pairs that add_dependency fills and get_dependencies lends
// out. initialize_dependencies must run first, and again after dispose_dependencies, since adding
// and disposing both check that the list exists.
struct dependency_globals_data {
    dependency *list; // room for MAXIMUM_NUMBER_OF_DEPENDENCIES pairs
    int32_t count;
    bool fail_next_allocation;
};
dependency_globals_data dependency_globals = {nullptr, 0, false};

constexpr int32_t DEPENDENCY_LIST_SIZE = int32_t(sizeof(dependency)) * MAXIMUM_NUMBER_OF_DEPENDENCIES;

} // namespace

void initialize_dependencies()
{
    // Calling this again drops the old list; freeing null at the first call does nothing.
    std::free(dependency_globals.list);
    dependency_globals.list = dependency_globals.fail_next_allocation
        ? nullptr
        : static_cast<dependency *>(std::malloc(DEPENDENCY_LIST_SIZE));
    // Cleared after one use, so only one allocation is made to fail.
    dependency_globals.fail_next_allocation = false;
    dependency_globals.count = 0;
    if (!dependency_globals.list) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for dependency list.",
            int(DEPENDENCY_LIST_SIZE));
    }
}

void dispose_dependencies()
{
    if (!VESK_CHECK(_assertion_plain, dependency_globals.list, "globals.list", nullptr)) return;
    std::free(dependency_globals.list);
    dependency_globals.list = nullptr;
    dependency_globals.count = 0;
}

void add_dependency(tag group, tag subgroup)
{
    if (!VESK_CHECK(_assertion_plain, dependency_globals.list, "globals.list", nullptr)) return;
    // A full list drops further pairs without a message.
    if (dependency_globals.count >= MAXIMUM_NUMBER_OF_DEPENDENCIES || group == PREFERENCES_DEPENDENCY_GROUP_TAG) return;
    for (int32_t i = 0; i < dependency_globals.count; ++i) {
        if (dependency_globals.list[i].group == group && dependency_globals.list[i].subgroup == subgroup) return;
    }
    dependency_globals.list[dependency_globals.count++] = {group, subgroup};
}

// The pointer holds until the next initialize or dispose. After a failed allocation it is null
// with a count of 0.
int32_t get_dependencies(const dependency **list)
{
    *list = dependency_globals.list;
    return dependency_globals.count;
}

void fail_next_dependency_list_allocation()
{
    dependency_globals.fail_next_allocation = true;
}

} // namespace vesk
