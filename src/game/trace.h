// trace.h: call tracing: start-up, the map start and dispose, the tick and the frame report the calls they make.
#pragma once

namespace vesk {

// Call tracing: when set, the procedure hears the text of every traced call (start-up, map start and dispose,
// the tick and the frame) before it is made. Calls made inside a traced call are not heard, so each trace reads
// at the level of the procedure it follows.
using startup_trace_proc = void (*)(const char *call);
void set_startup_trace(startup_trace_proc procedure);
void trace_call(const char *call);

struct trace_nesting {
    static inline int depth = 0;
    trace_nesting() { depth++; }
    ~trace_nesting() { depth--; }
};

// A traced call, reported before it runs; calls made inside it are not reported. The value form yields the call's
// result, so that a traced call can stand in a condition: if (!VESK_TRACED_VALUE(read_mesh_header(...))) ...
template <typename Call> decltype(auto) traced_call(const char *text, Call &&call)
{
    trace_call(text);
    trace_nesting nesting;
    return call();
}

#define VESK_TRACED_VALUE(call) ::vesk::traced_call(#call, [&]() -> decltype(auto) { return call; })
#define VESK_TRACED(call)                          \
    do {                                           \
        ::vesk::traced_call(#call, [&] { call; }); \
    } while (0)

} // namespace vesk
