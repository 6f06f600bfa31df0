// metaserver_lib.h: the lobby client session: the film stream sent to the lobby while a listed game is recorded.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Each sends only while connected, hosting a listed game, with streaming on for it.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length); // at most 1024 bytes
void send_recording_stream_command_to_metaserver(const void *data, int32_t length);
void send_recording_stream_end_to_metaserver(int32_t end_time);

// Test seams: compiled in for the tests, not used by the game.
// Hears every piece of the stream as it is offered, connected or not.
enum : int16_t { _recording_stream_header, _recording_stream_command, _recording_stream_end };
using recording_stream_proc = void (*)(int16_t kind, const void *data, int32_t length);
void set_recording_stream_listener(recording_stream_proc procedure);

// The lobby's room table: the occupied entries, and whether an entry holds a room.
int metaserver_room_count();
boolean metaserver_room_available(int room_id);
// Test seam: the rooms the table answers for, ids 0 .. count - 1, until the lobby client fills it.
void set_metaserver_rooms_for_tests(int room_count);

} // namespace vesk
