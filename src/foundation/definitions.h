// definitions.h: definition kinds: fixed-size records loaded from tags by group and subgroup tag, one table per kind.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

inline constexpr int DEFINITION_NAME_LENGTH = 31;
inline constexpr uint32_t DEFINITION_GLOBALS_VERSION_CODE = 0xFDDA;
inline constexpr int16_t MAXIMUM_DEFINITION_STACK_SIZE = 8;
inline constexpr int MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS = 64;
inline constexpr int32_t MAXIMUM_PRELOADED_TAGS_PER_MAP = 8192;
// What an orphaned slot is tagged with, so that no lookup finds it.
inline constexpr tag ORPHANED_DEFINITION_TAG = 0x3F3F3F3F;

enum : uint8_t {
    _definition_postprocessed_flag = 1,
    _definition_postprocess_failed_flag = 2,
    _definition_fetched_flag = 4,
};

struct definition_globals;

// The kind of a reported dependency: 0 is a required one.
enum : int16_t { _dependency_optional_flag = 1 };
// Dependency kinds: a dependency the definition needs as soon as it is loaded.
enum : int16_t { _dependency_used_immediately_flag = 2 };
using report_definition_dependency_proc = void (*)(tag group, tag subgroup, int16_t *field, int16_t kind);
using report_definition_dependencies_proc = void (*)(definition_globals *definitions, int32_t tag_index,
    void *definition, report_definition_dependency_proc report);
using postprocess_definition_proc = bool (*)(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
// stored is the record as read; definition is rewritten in place.
using convert_definition_proc = bool (*)(definition_globals *definitions, int32_t tag_index, int32_t version,
    const void *stored, void *definition);

// One per kind, declared statically by the kind's module; the fields after `code` belong to this module.
struct definition_globals {
    const char *name;
    tag group;
    int32_t current_version;
    int16_t maximum_count;
    int16_t size;
    report_definition_dependencies_proc dependencies;
    postprocess_definition_proc postprocess;
    convert_definition_proc convert;
    const void *default_initializer;
    const byte_swap_code *byte_swapping_data;
    uint32_t code;

    byte *definitions = nullptr;
    tag *subgroup_tags = nullptr; // NONE marks a hole
    uint8_t *flags = nullptr;
    int32_t hole_count = 0;
    int16_t count = NONE; // NONE while no map is loaded
    int16_t stack_size = 0;
    tag *stack = nullptr;
};

// Lifecycle.
void preinitialize_definitions();
bool initialize_definitions(definition_globals *definitions);
void initialize_definitions_for_new_map(definition_globals *definitions);
void dispose_definitions_from_old_map(definition_globals *definitions);
void dispose_definitions(definition_globals *definitions);

// The registry, in order of initialisation.
int16_t get_cached_definition_globals_count();
definition_globals *get_cached_definition_globals(int16_t index);
definition_globals *find_definition_globals(tag group);

// Lookup and loading.
int16_t try_definition_tag_to_index(definition_globals *definitions, tag subgroup, boolean error_if_not_found,
    boolean reload);
int16_t subgroup_tag_to_definition_index(definition_globals *definitions, tag subgroup);
bool definition_tag_exists(definition_globals *definitions, tag subgroup);
int16_t new_definition(definition_globals *definitions, tag subgroup, const void *definition);
// Reads a tag's record into a new slot (or into slot, when not NONE), byte-swapped, without version check or
// post-processing; a subgroup already on the stack gives the index it will receive. read_ahead reads through the
// tag-file read-ahead window.
int16_t load_definition_from_tag(definition_globals *definitions, tag subgroup, boolean error_if_not_found,
    int16_t slot, boolean read_ahead);

// Access.
tag get_definition_subgroup(definition_globals *definitions, int16_t index);
void *try_and_get_definition(definition_globals *definitions, int16_t index);
int32_t get_definition_tag_header(definition_globals *definitions, int16_t index);
const char *get_definition_name(definition_globals *definitions, int16_t index);
const void *get_default_definition(definition_globals *definitions);

// Removal.
void clear_definition(definition_globals *definitions, int16_t index);
bool delete_definition(definition_globals *definitions, int16_t index);
void orphan_definition(definition_globals *definitions, int16_t index);

// The developer tool: writes the map's 'prel' tag of every loaded tag, and with shift held "%s dependencies.txt".
void report_dependencies_for_new_map(tag mesh_tag);
// For the map loader at the end of a successful load: the report, while the space key is held.
void report_dependencies_if_requested(tag mesh_tag);

} // namespace vesk
