// string_definitions.h: text from tags: single strings ('text') and numbered string lists ('stli', 'temp', 'ditl').
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct definition_globals;

inline constexpr tag STRING_DEFINITION_GROUP_TAG = make_tag("text");
inline constexpr tag STRING_LIST_DEFINITION_GROUP_TAG = make_tag("stli");
inline constexpr tag TEMPLATE_DEFINITION_GROUP_TAG = make_tag("temp");
inline constexpr tag DIALOG_STRING_DEFINITION_GROUP_TAG = make_tag("ditl");
inline constexpr int16_t MAXIMUM_STRING_DEFINITIONS_PER_MAP = 1024;
inline constexpr int16_t MAXIMUM_STRING_LIST_DEFINITIONS_PER_MAP = 1024;

struct string_definition {
    int16_t string_buffer_size;
    int16_t unused;
    char *string_buffer; // owned
};

struct string_list_definition {
    int16_t string_count;
    int16_t unused[3];
    char *string_buffer;      // owned: the tag's text cut into strings in place
    const char **index_table; // owned: string_count addresses into string_buffer
};

extern definition_globals string_definitions;
extern definition_globals string_list_definitions;

void initialize_string_definitions();
void initialize_string_definitions_for_new_map();
void dispose_string_definitions_from_old_map();

int16_t string_tag_to_string_index(tag subgroup_tag);
int16_t string_list_tag_to_string_index(tag subgroup_tag);
int16_t template_tag_to_template_index(tag subgroup_tag);
// NONE, without an error, when there is no such 'ditl' tag.
int16_t dialog_string_list_tag_to_string_index(tag subgroup_tag);
// The loader behind the lookups; read_ahead reads through the tag-file read-ahead window (the preload fetch).
int16_t common_string_tag_to_string_index(definition_globals *definitions, tag group, tag subgroup_tag,
    boolean read_ahead);

const char *get_string(int16_t string_index, int16_t *size);
int16_t count_strings_in_list(int16_t string_list_index);
// The empty string for a NONE list or an index outside the list.
const char *get_string_from_list(int16_t string_list_index, int16_t string_index);

void delete_string_list_definition(int16_t index);
void delete_string_list_definition_tag(tag subgroup_tag);
void orphan_string_list_definition(int16_t string_list_index);

uint32_t get_string_definition_tag_header_user_data();
uint32_t get_string_list_definition_tag_header_user_data();

} // namespace vesk
