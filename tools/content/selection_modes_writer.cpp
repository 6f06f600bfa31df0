// selection_modes_writer.cpp: the string lists of the selection's keyboard modes.

#include "content/selection_modes_writer.h"

#include "content/demo_interface.h"
#include "content/string_list_writer.h"

namespace vesk {

// Mode m prompts with strings 2m (left) and 2m + 1 (right); a few right prompts are given by the game instead (the
// formation's name, the units' own special-ability prompts), so their slots stay short.
content_tag demo_selection_modes_tag()
{
    return make_string_list_tag(DEMO_SELECTION_MODES_TAG, "selection modes",
        {"Recall group:", "Press a group number", "Formation:", "", "Attack:", "Click a target or the ground",
            "Special ability:", "Click a target", "Rename:", "", "Whisper:", "", "Yell:", "",
            "Give units to:", "Press a teammate's number", "Ally with:", "Press a team's number",
            "Inventory:", "Press an item's number", "Next item:", "", "Previous item:", "",
            "Formation:", "Press a formation's number", "Formation:", "", "Store group:", "Press a group number"});
}

// The label reads "<string> <number>:", the string given as an argument, never as a format.
content_tag demo_selection_popups_tag()
{
    return make_string_list_tag(DEMO_SELECTION_POPUPS_TAG, "selection popups", {"Group"});
}

} // namespace vesk
