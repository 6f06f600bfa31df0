// objects.cpp: the object table.

#include "world/objects.h"

namespace vesk {

// Least version: objects are not built yet, so there is nothing to set up.
void initialize_objects()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_objects_for_new_map()
{
}

void dispose_objects_from_old_map()
{
}

void initialize_motion_interpolation_for_new_map()
{
}

void dispose_motion_interpolation_from_old_map()
{
}

void record_object_history()
{
}

// Least version: no object is made before the object table is built, so there is none to delete.
void delete_object(int16_t /*object_index*/)
{
}

} // namespace vesk
