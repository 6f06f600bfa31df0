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

// ---------- the room table

static int metaserver_test_room_count;

void set_metaserver_rooms_for_tests(int room_count)
{
    metaserver_test_room_count = room_count < 0 ? 0 : room_count;
}

// Least version: there is no lobby connection to fill the room table, so it holds the rooms a test set, none else.
int metaserver_room_count()
{
    return metaserver_test_room_count;
}

// Least version: the same table as metaserver_room_count, rooms 0 .. count - 1.
boolean metaserver_room_available(int room_id)
{
    return room_id >= 0 && room_id < metaserver_test_room_count;
}

} // namespace vesk
