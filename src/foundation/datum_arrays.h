// datum_arrays.h: the growable tables of every game object, emptied for each map, and the registry of a map's tables.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/data.h"

namespace vesk {

using MUID = uint64_t; // unique across all tables for the run

inline constexpr int MAXIMUM_NUMBER_OF_CACHED_GLOBALS = 32;
inline constexpr int MAXIMUM_DATUM_GLOBALS_NAME_LENGTH = 19;

// capacity_info: the initial maximum in the low half, the hard capacity in the high half (0: the initial maximum).
constexpr uint32_t DATA_CAPACITY(uint16_t initial_maximum, uint16_t capacity)
{
    return (uint32_t(capacity) << 16) | initial_maximum;
}
constexpr int32_t DATA_CAPACITY_MIN(uint32_t capacity_info)
{
    return int32_t(capacity_info & 0xFFFF);
}
constexpr int32_t DATA_CAPACITY_MAX(uint32_t capacity_info)
{
    return (capacity_info >> 16) ? int32_t(capacity_info >> 16) : DATA_CAPACITY_MIN(capacity_info);
}

// A module declares its table with the first five fields; the rest belongs to this module and starts empty.
struct datum_globals {
    char name[MAXIMUM_DATUM_GLOBALS_NAME_LENGTH + 1];
    uint32_t capacity_info;
    int16_t size;
    int16_t globals_size;
    boolean use_muids;

    int32_t maximum_count = 0;
    int32_t maximum_capacity = 0;
    int32_t actual_capacity = 0;
    int16_t first_free_index = 0;
    int16_t count = NONE; // one more than the highest slot in use; NONE while no map is loaded
    int16_t total_count = 0;
    int16_t next_identifier = 0;
    byte *data = nullptr;
    void *globals = nullptr;
    MUID *muids = nullptr;
};

// The tables of the game, as data: each module claims its own row with the in-memory size of its record.
enum datum_table_kind : int16_t {
    _datum_table_active_squads,
    _datum_table_connectors,
    _datum_table_explosion,
    _datum_table_fire_cells,
    _datum_table_flag,
    _datum_table_lightning_data,
    _datum_table_local_projectile_groups,
    _datum_table_local_projectiles,
    _datum_table_mesh_effect,
    _datum_table_mirror_groups,
    _datum_table_model_animation,
    _datum_table_model_effects,
    _datum_table_model,
    _datum_table_monster,
    _datum_table_object,
    _datum_table_overhead_text,
    _datum_table_particle_data,
    _datum_table_path,
    _datum_table_team,
    _datum_table_player,
    _datum_table_projectile,
    _datum_table_animated_scenery,
    _datum_table_map_action,
    _datum_table_sound_source,
    NUMBER_OF_DATUM_TABLES
};

struct datum_table_definition {
    const char *name;
    uint16_t initial_maximum;
    uint16_t capacity;
    int16_t record_size;  // the documented size of one record
    int16_t globals_size; // the documented size of the table's globals block
};

inline constexpr datum_table_definition datum_table_definitions[NUMBER_OF_DATUM_TABLES] = {
    {"active_squads", 16, 16, 8, 0},
    {"connectors", 32, 32, 512, 0},
    {"explosion", 64, 64, 768, 0},
    {"fire cells", 128, 128, 20, 0},
    {"flag", 32, 32, 32, 364},
    {"lightning data", 32, 32, 104, 4},
    {"local proj grps", 384, 384, 88, 0},
    {"local projs", 1024, 2048, 88, 0},
    {"mesh effect", 16, 16, 32, 0},
    {"mirror groups", 256, 256, 32, 0},
    {"model animation", 32, 32, 40, 0},
    {"model_effects", 16, 16, 32, 0},
    {"model", 512, 512, 132, 0},
    {"monster", 400, 400, 216, 0},
    {"object", 8192, 8192, 80, 0},
    {"overhead text", 64, 64, 36, 0},
    {"particle data", 256, 256, 36, 36},
    {"path", 400, 400, 16, 0},
    {"team", 16, 16, 44, 0},
    {"player", 16, 16, 104, 0},
    {"projectile", 1024, 1024, 68, 0},
    {"anim. scenery", 128, 128, 16, 0},
    {"map action", 1024, 1024, 64, 0},
    {"sound source", 64, 64, 32, 0},
};

// The declaration of a table of the game: its row, with the sizes of the module's own record and globals in memory
// (which may differ from the stored ones where records hold pointers). No table of the game uses MUIDs.
constexpr datum_globals claim_datum_table(datum_table_kind kind, int16_t record_size, int16_t globals_size)
{
    datum_globals data{};
    const datum_table_definition &row = datum_table_definitions[kind];
    for (int i = 0; i < MAXIMUM_DATUM_GLOBALS_NAME_LENGTH && row.name[i]; ++i) data.name[i] = row.name[i];
    data.capacity_info = DATA_CAPACITY(row.initial_maximum, row.capacity);
    data.size = record_size;
    data.globals_size = globals_size;
    data.use_muids = false;
    return data;
}

// Lifecycle.
void initialize_data(datum_globals *data);
void initialize_data_for_new_map(datum_globals *data);
void initialize_data_for_new_map_with_adjusted_maximum(datum_globals *data, int32_t adjusted_maximum);
void dispose_data_from_old_map(datum_globals *data);
void resurrect_data_from_old_map(datum_globals *data);
void delete_all_data(datum_globals *data);
// Frees a table's memory; for tests and program end (the tables otherwise live for the run).
void dispose_data(datum_globals *data);

// Records.
int32_t new_datum(datum_globals *data);
// The record in a used slot; null for a free slot and for NONE (an index out of the table is also reported).
void *try_and_get_datum(datum_globals *data, int32_t index);
void *get_datum(datum_globals *data, int32_t index);
void *get_datum_by_identifier(datum_globals *data, int32_t index, int16_t identifier);
void delete_datum(datum_globals *data, int32_t index);
void set_datum_identifier(datum_globals *data, int32_t index, int16_t new_identifier);
void import_data(datum_globals *data, const void *buffer, int32_t count);
void compress_data(datum_globals *data);
using process_datum_proc = void (*)(int32_t index);
void process_extant_data(datum_globals *data, process_datum_proc process);
void *get_datum_globals(datum_globals *data);
MUID get_datum_muid(datum_globals *data, int32_t index);
uint32_t checksum_datum_array(datum_globals *data);

// The registry: the tables set up for the current map, in the order they were set up.
int32_t cached_datum_globals_count();
datum_globals *get_cached_datum_globals(int32_t registry_index);

// The 64-byte control record that leads each table in a saved cache; addresses are stored as 32-bit zeros.
struct datum_globals_header {
    char name[MAXIMUM_DATUM_GLOBALS_NAME_LENGTH + 1];
    uint32_t capacity_info;
    int16_t size;
    int16_t globals_size;
    boolean use_muids;
    int32_t maximum_count;
    int32_t maximum_capacity;
    int32_t actual_capacity;
    int16_t first_free_index;
    int16_t count;
    int16_t total_count;
    int16_t next_identifier;
    uint32_t data;
    uint32_t globals;
    uint32_t muids;
};
inline constexpr byte_swap_code datum_globals_header_codes[] = {_begin_bs_array, 1,
    MAXIMUM_DATUM_GLOBALS_NAME_LENGTH + 1, _4byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, _4byte, _4byte, _4byte, _end_bs_array};
static_assert(sizeof(datum_globals_header) == 64);
static_assert(byte_swap_codes_measure(datum_globals_header_codes, sizeof(datum_globals_header)));
extern const byte_swap_definition datum_globals_header_definition;
// The control record of a table in host order, ready to be converted and written.
void build_datum_globals_header(const datum_globals *data, datum_globals_header *header);

// Every registered table in registry order, into a tag from offset on: its control record, all its slots, then its
// globals block. Loading refuses a stored table that does not match the one registered in its place.
bool save_cached_data(int32_t tag_index, int32_t offset);
bool load_cached_data(int32_t tag_index, int32_t offset);

} // namespace vesk
