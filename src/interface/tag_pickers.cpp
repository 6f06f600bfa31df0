// tag_pickers.cpp: the small modal dialogs that name, rename and delete films and saved games.

#include "interface/tag_pickers.h"

namespace vesk {

// Least version: no dialog can be shown before the dialog framework, so the picker answers as a cancel does.
int32_t bitmap_standard_put_tag(const char *, file_tag, const char *, int32_t, const char *)
{
    return NONE;
}

} // namespace vesk
