// banner_control.h: the banner item: a collection played sequence after sequence, frame by frame, looping over the
// whole collection; each sequence's name is the address the banner stands for.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag BANNER_CONTROL_COOKIE = make_tag("bann");
inline constexpr tag BANNER_GRAPHICS_TAG_FILE = make_tag("inmb");

struct banner_extra_data {
    int32_t cookie;
    int16_t collection_index; // NONE for none
    int16_t sequence_index;
    int16_t view_index;
    int16_t bitmap_index; // counts views x frames of the sequence
    int32_t last_ticks;   // local time of the last idle step
    int32_t ticks;        // left before the next frame
    boolean animated;
};

intptr_t banner_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Ignored for collection NONE; otherwise starts the sequence at its first frame.
void set_banner_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index);
void set_banner_shape_ext(dialog_data *dialog, int16_t item_id, int16_t view_index, int16_t bitmap_index);
// Turned off the banner keeps its time of the last step, so the time spent off counts at once when it is back on.
void set_banner_animated(dialog_data *dialog, int16_t item_id, boolean animated);
// The current sequence's name, cut to fit and always terminated; false when nothing was copied.
boolean get_banner_url(dialog_data *dialog, int16_t item_id, char *url, int16_t url_buffer_length);

} // namespace vesk
