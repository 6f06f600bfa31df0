// bitmap_text.h: styled text: walking text by characters, where a mark-up pair or a double-byte character is one.
#pragma once

#include <cstdint>

namespace vesk {

// The character at *index, a two-byte one as lead * 256 + trail; advances *index past it. A zero byte gives 0.
int get_next_character(const char *string, int16_t *index);

} // namespace vesk
