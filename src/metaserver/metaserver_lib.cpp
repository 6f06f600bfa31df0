// metaserver_lib.cpp: the lobby client session: the film stream.

#include "metaserver/metaserver_lib.h"

namespace vesk {

static recording_stream_proc recording_stream_listener;

void set_recording_stream_listener(recording_stream_proc procedure)
{
    recording_stream_listener = procedure;
}

// Least version: there is no lobby connection, so nothing is sent; the listener hears what would go.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_header, data, length);
}

// Least version: no lobby connection yet, as above.
void send_recording_stream_command_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_command, data, length);
}

// Least version: no lobby connection yet, as above.
void send_recording_stream_end_to_metaserver(int32_t end_time)
{
    if (recording_stream_listener)
        recording_stream_listener(_recording_stream_end, &end_time, int32_t(sizeof(end_time)));
}

} // namespace vesk
