// control_kinds_fixture.h: the registry of dialog item kinds filled as start-up fills it, and given back as it was.
#pragma once

#include <vector>

#include "dialogs/bitmap_controls.h"
#include "interface/vesk_controls.h"

namespace vesk::test {

// The registry lives for the whole process, so a test that registers a kind of its own leaves it with this.
class registered_control_kinds {
public:
    registered_control_kinds()
    {
        const control_handler_array *rows = get_control_handlers();
        saved_.assign(rows->handlers, rows->handlers + rows->array_size);
        dispose_control_handlers();
        register_vesk_controls();
    }
    ~registered_control_kinds()
    {
        dispose_control_handlers();
        for (const control_handler_list_item &row : saved_) register_control_handler(row.tag, row.handler);
    }
    registered_control_kinds(const registered_control_kinds &) = delete;
    registered_control_kinds &operator=(const registered_control_kinds &) = delete;

private:
    std::vector<control_handler_list_item> saved_;
};

} // namespace vesk::test
