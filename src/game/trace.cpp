// trace.cpp: call tracing: the one listener that hears the traced calls at the outer level.

#include "game/trace.h"

namespace vesk {

static startup_trace_proc startup_trace;

void set_startup_trace(startup_trace_proc procedure)
{
    startup_trace = procedure;
}

void trace_call(const char *call)
{
    if (startup_trace && trace_nesting::depth == 0) startup_trace(call);
}

} // namespace vesk
