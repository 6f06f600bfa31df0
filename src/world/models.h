// models.h: models placed on the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_models();

void initialize_models_for_new_map();
void dispose_models_from_old_map();

void new_model_palette_entry(marker_palette_entry *entry);
int16_t new_model_from_marker(marker_data *marker);
void delete_model(int16_t model_index);

} // namespace vesk
