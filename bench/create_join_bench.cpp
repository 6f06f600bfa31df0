// create_join_bench.cpp: one round of the create-or-join dialog between two returns of its modal run (the dialog's
// frame redrawn whole, the session processed, the enumeration idled on 127.0.0.1) against the dialog's frame alone,
// and the frame against a copy of as many pixels.

#include <benchmark/benchmark.h>

#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "graphics/bitmaps.h"
#include "interface/vesk_controls.h"
#include "net/config_strings.h"
#include "net/connection_manager.h"
#include "net/create_join_dialog.h"
#include "net/lan_enumeration.h"
#include "net/net_session.h"
#include "net/session_routing.h"

namespace vesk {
namespace {

// Shows how much of a create-or-join round is network work, by timing the same dialog step with
// and without it. folder() returns one fixture that holds the dialog, the session and the
// enumeration, so their start-up is not timed. Both dialog benchmarks redraw through dialog_step,
// and the round then processes the session and idles the enumeration. This callback does nothing,
// so reported games add no work of the benchmark's own.
void ignore_games(void *, NMEnumerationCommand, NMEnumerationItem *)
{
}

struct create_join_folder : bench::exclusive_fixture {
    std::string path;
    dialog_data *dialog = nullptr;
    net_game_data *session = nullptr;
    PConfigRef enumeration = nullptr;

    create_join_folder()
    {
        char pattern[] = "/tmp/vesk_bench_create_join_XXXXXX";
        path = bench::start_demo_folder(pattern);
        // A found button handler means the controls were registered earlier in this process, so
        // they are not registered twice.
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
        InitUber();
        // Set before the enumeration starts, so its queries stay on this machine; the destructor
        // puts INADDR_BROADCAST back for whatever runs next.
        set_enumeration_broadcast_address(INADDR_LOOPBACK);
        dialog = new_dialog(INTERNET_DIALOG_TAG, nullptr, nullptr, CREATE_JOIN_SLEEP_TIME, 0);
        session = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, nullptr, nullptr, 4, nullptr, nullptr, nullptr);
        ProtocolCreateConfig(kTCPIPProtocol, VESK_GAME_ID, "bench", nullptr, 0, nullptr, &enumeration);
        if (enumeration) ProtocolStartEnumeration(enumeration, ignore_games, nullptr, true);
    }
    // The enumeration is ended before its config is disposed, and both it and the session are
    // closed before EndUber. Disposing the first dialog until none is left also covers the
    // fixture's own.
    ~create_join_folder()
    {
        if (enumeration) {
            ProtocolEndEnumeration(enumeration);
            ProtocolDisposeConfig(enumeration);
        }
        if (session) net_exit(session);
        set_enumeration_broadcast_address(INADDR_BROADCAST);
        EndUber();
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        bench::remove_demo_folder(path);
    }
};

create_join_folder &folder()
{
    return bench::exclusive<create_join_folder>();
}

// The dialog's part of a return: its frame redrawn whole into its own bitmap.
bool dialog_step(dialog_data *dialog)
{
    // Without this a second call could find nothing dirty and time an empty redraw.
    set_dialog_dirty(dialog);
    idle_dialogs();
    return draw_dialog_into_internal_bitmap(dialog, _32bit_encoding);
}

void BM_create_join_round(benchmark::State &state)
{
    create_join_folder &f = folder();
    if (!f.dialog || !f.session || !f.enumeration) return state.SkipWithError("the dialog or session did not start");
    for (auto _ : state) {
        if (!dialog_step(f.dialog)) return state.SkipWithError("the dialog was not drawn");
        net_process(f.session);
        ProtocolIdleEnumeration(f.enumeration);
    }
}
BENCHMARK(BM_create_join_round);

void BM_create_join_dialog_step(benchmark::State &state)
{
    create_join_folder &f = folder();
    if (!f.dialog) return state.SkipWithError("the dialog did not open");
    for (auto _ : state) {
        if (!dialog_step(f.dialog)) return state.SkipWithError("the dialog was not drawn");
    }
}
BENCHMARK(BM_create_join_dialog_step);

// As many 32-bit pixels as the dialog covers, copied.
void BM_create_join_dialog_pixels_memcpy(benchmark::State &state)
{
    // If the dialog did not open, a 600 x 340 area stands in, so 340 * 600 * 4 = 816000 bytes are
    // copied.
    const rectangle2d bounds = folder().dialog ? folder().dialog->bounds : rectangle2d{0, 0, 340, 600};
    const size_t size = size_t(bounds.bottom - bounds.top) * size_t(bounds.right - bounds.left) * 4;
    std::vector<uint8_t> from(size, 0x5A), to(size);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_create_join_dialog_pixels_memcpy);
BENCHMARK_RATIO("BM_create_join_round", "BM_create_join_dialog_step");
BENCHMARK_RATIO("BM_create_join_dialog_step", "BM_create_join_dialog_pixels_memcpy");

} // namespace
} // namespace vesk
