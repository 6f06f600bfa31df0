// demo_training.h: the demo folder's training map: three of the player's units on the demo valley and a script that
// teaches the camera, the overhead map and two orders one step at a time, narrated over the units.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/map_action_writer.h"

namespace vesk {

inline constexpr tag DEMO_TRAINING_TAG = make_tag("00tm");
inline constexpr tag DEMO_TRAINING_DESCRIPTION_TAG = make_tag("00td");
inline constexpr tag DEMO_TRAINING_NARRATION_TAG = make_tag("00tn");
inline constexpr char DEMO_TRAINING_NAME[] = "Training";
// The three units carry these identifiers.
inline constexpr int16_t DEMO_TRAINING_FIRST_UNIT_IDENTIFIER = 1;
inline constexpr int16_t DEMO_TRAINING_UNITS = 3;
// The steps in order, as the watch's test cases: zoom, orbit, the overhead map, a stop order, any formation.
inline constexpr int16_t DEMO_TRAINING_STEPS[] = {55, 51, 50, 100, 162};

// The training script, as the map carries it.
std::vector<content_map_action> demo_training_actions();
// The map (the demo valley with the script), its description and its narration.
std::vector<content_tag> demo_training_tags();

} // namespace vesk
