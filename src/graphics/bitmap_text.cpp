// bitmap_text.cpp: styled text.

#include "graphics/bitmap_text.h"

#include <cctype>

namespace vesk {

static bool is_style_letter(char c)
{
    switch (tolower((unsigned char)c)) {
    case 'b': case 'c': case 'i': case 'l': case 'p': case 'r': case 's': return true;
    default: return false;
    }
}

// No double-byte text language is selected until the text conventions are loaded, so only mark-up pairs are two bytes.
int get_next_character(const char *string, int16_t *index)
{
    const unsigned char *text = reinterpret_cast<const unsigned char *>(string);
    int lead = text[*index];
    if (lead == 0) return 0;
    if (lead == '|' && is_style_letter(char(text[*index + 1]))) {
        int character = lead * 256 + text[*index + 1];
        *index = int16_t(*index + 2);
        return character;
    }
    *index = int16_t(*index + 1);
    return lead;
}

} // namespace vesk
