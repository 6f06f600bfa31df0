// objects.h: the object table.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_objects();

void initialize_objects_for_new_map();
void dispose_objects_from_old_map();
void initialize_motion_interpolation_for_new_map();
void dispose_motion_interpolation_from_old_map();
void record_object_history();

void delete_object(int16_t object_index);

} // namespace vesk
