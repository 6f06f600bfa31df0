// lobby_session_fuzz.cpp: bytes from a lobby server as the session takes them: queued as far as the queue holds,
// framed, unwrapped when the first byte asks for a key, converted and dispatched to a handler that reads every byte
// it is handed; the pass must end whatever the stream holds.

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "metaserver/metaserver_lib.h"
#include "metaserver/session_key.h"

using namespace vesk;

static void read_event(int16_t, const void *data, int16_t length, void *)
{
    if (!data) return;
    volatile byte sum = 0;
    const byte *bytes = static_cast<const byte *>(data);
    for (int16_t i = 0; i < length; ++i) sum = byte(sum + bytes[i]);
    // Texts handed with no length end inside what was received.
    if (length == 0) sum = byte(sum + byte(strlen(static_cast<const char *>(data))));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 1 + SESSION_KEY_SIZE) return 0;
    const bool keyed = data[0] & 1;
    if (!start_metaserver_session_without_endpoint_for_tests(read_event, nullptr, keyed ? data + 1 : nullptr)) return 0;
    const uint8_t *stream = data + 1 + SESSION_KEY_SIZE;
    int32_t left = int32_t(size - 1 - SESSION_KEY_SIZE);
    // Each pass either takes bytes into the queue or drains it; bounded by the input's size.
    for (int32_t pass = 0; pass <= int32_t(size) && left > 0; ++pass) {
        const int32_t taken = queue_metaserver_bytes_for_tests(stream, left);
        stream += taken;
        left -= taken;
        idle_metaserver();
    }
    idle_metaserver();
    disconnect_from_metaserver();
    return 0;
}
