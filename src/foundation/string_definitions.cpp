// string_definitions.cpp: text from tags, and the splitting of list text into numbered strings, one rule per group.

#include "foundation/string_definitions.h"

#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/upcalls.h"

namespace vesk {

// Loads text tags into definition tables and hands their strings out by index. A lookup by tag
// first searches the table; on a miss it reads the tag into a malloc'd buffer, which for a list
// group is cut into strings in place. Single strings have their own table, while the three list
// groups share the second and are told apart by a group tag kept per slot. The buffers belong to
// the definitions, so disposal and deletion free them here, apart from the tables' own storage.
definition_globals string_definitions = {"string", STRING_DEFINITION_GROUP_TAG, 1, MAXIMUM_STRING_DEFINITIONS_PER_MAP,
    int16_t(sizeof(string_definition)), nullptr, nullptr, nullptr, nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};
definition_globals string_list_definitions = {"string list", STRING_LIST_DEFINITION_GROUP_TAG, 1,
    MAXIMUM_STRING_LIST_DEFINITIONS_PER_MAP, int16_t(sizeof(string_list_definition)), nullptr, nullptr, nullptr,
    nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};

namespace {

struct string_definitions_globals {
    // Lists, templates and dialog text lists share one table; the group of each slot keeps a dialog text list from
    // answering for a string list of the same subgroup tag.
    tag list_groups[MAXIMUM_STRING_LIST_DEFINITIONS_PER_MAP];
};

string_definitions_globals strings_globals;

const char empty_string[] = "";

// The single-string table is searched by subgroup alone. The list table needs the remembered group
// to match too, so a template and a string list with one subgroup tag take two slots. With no
// entries the walk starts at -1 and gives NONE at once.
int16_t find_loaded(definition_globals *definitions, tag group, tag subgroup)
{
    if (definitions != &string_list_definitions) return subgroup_tag_to_definition_index(definitions, subgroup);
    for (int16_t i = int16_t(definitions->count - 1); i >= 0; --i) {
        if (definitions->subgroup_tags[i] == subgroup && strings_globals.list_groups[i] == group) return i;
    }
    return NONE;
}

// Null for NONE, a negative index or one past the table, so the accessors can treat a bad index as
// an empty list.
string_list_definition *get_list(int16_t index)
{
    if (index == NONE || index < 0 || index >= string_list_definitions.count) return nullptr;
    return static_cast<string_list_definition *>(try_and_get_definition(&string_list_definitions, index));
}

// Every run of bytes other than 0, LF and CR is one string; empty lines make none.
int32_t split_list_text(char *buffer, int32_t size, const char **index_table)
{
    int32_t count = 0;
    bool in_string = false;
    for (int32_t i = 0; i < size; ++i) {
        char c = buffer[i];
        if (c == 0 || c == '\n' || c == '\r') {
            // The counting walk writes these zeros too. A zero separates strings just as a line
            // break does, so the second walk finds the same runs. For "a\n\nb" both walks count 2,
            // with strings at offsets 0 and 3.
            buffer[i] = 0;
            in_string = false;
        } else if (!in_string) {
            if (index_table) index_table[count] = buffer + i;
            count += 1;
            in_string = true;
        }
    }
    return count;
}

// Every LF or CR ends a string, and so does the end of the text, so empty lines make empty strings; "|r" inside a
// line becomes CR LF, the drawing's break within a string. Characters are walked as the styled text counts them.
// Without an index table the strings are only counted.
int32_t split_dialog_text(char *buffer, int32_t size, const char **index_table)
{
    int32_t count = 0;
    int32_t start = 0;
    int32_t position = 0;
    // The walk also ends at the first zero byte, so text behind one is left out. "OK\n\nNo" gives
    // three strings: "OK", an empty one and "No".
    while (position < size && buffer[position]) {
        int16_t step = 0;
        int character = get_next_character(buffer + position, &step);
        if (character == '\n' || character == '\r') {
            // Counting leaves the text as it is: a zero would end the second walk early.
            if (index_table) {
                buffer[position] = 0;
                index_table[count] = buffer + start;
            }
            count += 1;
            start = position + 1;
        } else if (character == ('|' << 8 | 'r')) {
            // Two bytes replace two bytes, so the offsets of later strings do not move.
            if (index_table) {
                buffer[position] = '\r';
                buffer[position + 1] = '\n';
            }
        }
        // A step of zero or less still moves one byte on, or the loop would not end.
        position += step > 0 ? step : 1;
    }
    // The last string needs no line break. It may start on the terminator itself: "A\n" gives "A"
    // and an empty string at offset 2, and empty text gives one empty string.
    if (index_table) index_table[count] = buffer + start;
    return count + 1;
}

} // namespace

void initialize_string_definitions()
{
    initialize_definitions(&string_definitions);
    initialize_definitions(&string_list_definitions);
}

void initialize_string_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&string_definitions);
    initialize_definitions_for_new_map(&string_list_definitions);
}

void dispose_string_definitions_from_old_map()
{
    // The buffers go first, while the tables can still lead to the records that hold them; the
    // tables are disposed at the end.
    if (string_definitions.definitions && string_definitions.count != NONE) {
        for (int16_t i = 0; i < string_definitions.count; ++i) {
            auto *definition = static_cast<string_definition *>(try_and_get_definition(&string_definitions, i));
            if (!definition) continue;
            free(definition->string_buffer);
            definition->string_buffer = nullptr;
        }
    }
    if (string_list_definitions.definitions && string_list_definitions.count != NONE) {
        for (int16_t i = 0; i < string_list_definitions.count; ++i) {
            string_list_definition *list = get_list(i);
            if (!list) continue;
            free(list->string_buffer);
            free(list->index_table);
            list->string_buffer = nullptr;
            list->index_table = nullptr;
        }
    }
    dispose_definitions_from_old_map(&string_definitions);
    dispose_definitions_from_old_map(&string_list_definitions);
}

// Returns the index of the loaded tag, reading it on first use. Each failure after the read buffer
// is allocated frees what was allocated so far, and NONE is the result for all of them. The
// definitions table and the group must belong together, since the group alone decides which record
// type is built.
int16_t common_string_tag_to_string_index(definition_globals *definitions, tag group, tag subgroup_tag,
    boolean read_ahead)
{
    if (subgroup_tag == tag(NONE)) return NONE;
    int16_t index = find_loaded(definitions, group, subgroup_tag);
    if (index != NONE) return index;

    int32_t tag_index = tag_file_open(group, subgroup_tag);
    if (tag_index == NONE) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read tag header for string '%s'.",
            tag_to_string(subgroup_tag));
        return NONE;
    }
    int32_t size = tag_file_get_header_data_size(tag_index);
    // A single string's length is stored in 16 bits.
    if (size < 0 || (group == STRING_DEFINITION_GROUP_TAG && size > INT16_MAX)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read string data for %s.",
            tag_to_string(subgroup_tag));
        return NONE;
    }
    // The extra byte holds a terminator, so strlen and the last string of a list stop inside the
    // buffer.
    char *buffer = static_cast<char *>(malloc(size_t(size) + 1));
    if (!buffer) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for string", size + 1);
        return NONE;
    }
    // An empty tag is valid: nothing is read, and it becomes an empty text.
    bool read = size == 0
        || (read_ahead ? tag_file_read_ahead(tag_index, 0, size, buffer) : tag_file_read(tag_index, 0, size, buffer));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read string data for %s.",
            tag_to_string(subgroup_tag));
        free(buffer);
        return NONE;
    }
    buffer[size] = 0;

    if (group == STRING_DEFINITION_GROUP_TAG) {
        // The length is measured up to the first zero byte, so it can be less than the tag's size.
        // The size check above keeps it within 16 bits.
        string_definition definition = {int16_t(strlen(buffer)), 0, buffer};
        index = new_definition(definitions, subgroup_tag, &definition);
        // Without a slot no definition owns the buffer, so it is released here.
        if (index == NONE) free(buffer);
        return index;
    }

    int32_t (*split)(char *, int32_t, const char **) = nullptr;
    if (group == STRING_LIST_DEFINITION_GROUP_TAG || group == TEMPLATE_DEFINITION_GROUP_TAG) {
        split = split_list_text;
    } else if (group == DIALOG_STRING_DEFINITION_GROUP_TAG) {
        split = split_dialog_text;
    } else {
        vhalt("what is group %s?", tag_to_string(group));
        free(buffer);
        return NONE;
    }
    // The first walk only counts, to size the index table; the second, over the same buffer, fills
    // it.
    int32_t count = split(buffer, size, nullptr);
    // The list record keeps its count in 16 bits. The limit also keeps the table size small: 32767
    // pointers of 8 bytes are 262136 bytes.
    if (count > INT16_MAX) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read string data for %s.",
            tag_to_string(subgroup_tag));
        free(buffer);
        return NONE;
    }
    int32_t table_bytes = count * int32_t(sizeof(const char *));
    // malloc may answer a request for 0 bytes with null, which would make a list without strings
    // look like a failed allocation.
    const char **index_table = static_cast<const char **>(malloc(size_t(table_bytes > 0 ? table_bytes : 1)));
    if (!index_table) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for index_table",
            table_bytes);
        free(buffer);
        return NONE;
    }
    split(buffer, size, index_table);
    string_list_definition list = {int16_t(count), {0, 0, 0}, buffer, index_table};
    index = new_definition(definitions, subgroup_tag, &list);
    if (index == NONE) {
        free(buffer);
        free(index_table);
        return NONE;
    }
    // Without this note find_loaded would not match the slot, and each lookup would load the list
    // again.
    strings_globals.list_groups[index] = group;
    return index;
}

int16_t string_tag_to_string_index(tag subgroup_tag)
{
    return common_string_tag_to_string_index(&string_definitions, STRING_DEFINITION_GROUP_TAG, subgroup_tag, false);
}

int16_t string_list_tag_to_string_index(tag subgroup_tag)
{
    return common_string_tag_to_string_index(&string_list_definitions, STRING_LIST_DEFINITION_GROUP_TAG, subgroup_tag,
        false);
}

int16_t template_tag_to_template_index(tag subgroup_tag)
{
    return common_string_tag_to_string_index(&string_list_definitions, TEMPLATE_DEFINITION_GROUP_TAG, subgroup_tag,
        false);
}

int16_t dialog_string_list_tag_to_string_index(tag subgroup_tag)
{
    // The existence test comes first because the loader reports an error for a tag it cannot open.
    if (subgroup_tag == tag(NONE) || !tag_file_exists(DIALOG_STRING_DEFINITION_GROUP_TAG, subgroup_tag)) return NONE;
    return common_string_tag_to_string_index(&string_list_definitions, DIALOG_STRING_DEFINITION_GROUP_TAG, subgroup_tag,
        false);
}

// Never returns null: a missing definition or buffer gives the empty string, and a missing
// definition sets the size to 0.
const char *get_string(int16_t string_index, int16_t *size)
{
    auto *definition = string_index == NONE
        ? nullptr
        : static_cast<string_definition *>(try_and_get_definition(&string_definitions, string_index));
    if (size) *size = definition ? definition->string_buffer_size : 0;
    return definition && definition->string_buffer ? definition->string_buffer : empty_string;
}

int16_t count_strings_in_list(int16_t string_list_index)
{
    string_list_definition *list = get_list(string_list_index);
    return list ? list->string_count : 0;
}

const char *get_string_from_list(int16_t string_list_index, int16_t string_index)
{
    string_list_definition *list = get_list(string_list_index);
    if (!list || string_index < 0 || string_index >= list->string_count) return empty_string;
    return list->index_table[string_index];
}

void delete_string_list_definition(int16_t index)
{
    if (index == NONE) return;
    string_list_definition *list = get_list(index);
    // Both pointers are saved before the definition is deleted, since the record is not used after
    // that, and the memory is freed last.
    char *buffer = list ? list->string_buffer : nullptr;
    const char **index_table = list ? list->index_table : nullptr;
    if (list) {
        list->string_buffer = nullptr;
        list->index_table = nullptr;
        list->string_count = 0;
    }
    delete_definition(&string_list_definitions, index);
    free(buffer);
    free(index_table);
}

void delete_string_list_definition_tag(tag subgroup_tag)
{
    // A tag the lookup cannot load comes back as NONE, which the delete ignores.
    delete_string_list_definition(string_list_tag_to_string_index(subgroup_tag));
}

void orphan_string_list_definition(int16_t string_list_index)
{
    if (string_list_index == NONE) return;
    orphan_definition(&string_list_definitions, string_list_index);
}

// Finished: NONE, since string tag headers carry no user data.
uint32_t get_string_definition_tag_header_user_data()
{
    return uint32_t(NONE);
}

// Finished: NONE, since string list tag headers carry no user data.
uint32_t get_string_list_definition_tag_header_user_data()
{
    return uint32_t(NONE);
}

} // namespace vesk
