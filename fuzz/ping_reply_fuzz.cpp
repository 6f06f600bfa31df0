// ping_reply_fuzz.cpp: datagrams on the ping service's socket, as its receive thread parses them: a reply is read
// only within what arrived, with or without the IPv4 header in front.

#include <cstring>

#include "fuzz_support.h"
#include "net/ping_service.h"

using namespace vesk;

static int32_t replies_heard;

static void count_reply(void *, uint32_t, int16_t, int32_t round_trip_ms)
{
    if (round_trip_ms == 0) __builtin_trap();
    ++replies_heard;
}

// The input: four bytes of the time it arrives, then the datagram (at most what a receive takes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static const bool opened = fuzz::require(open_ping_service(count_reply, nullptr), "the service opens");
    (void)opened;
    if (size < 4) return 0;
    uint32_t now;
    memcpy(&now, data, sizeof(now));
    size_t length = std::min<size_t>(size - 4, PING_RECEIVE_SIZE);
    // A copy of exactly the datagram's size, so that any read past it is caught.
    uint8_t *datagram = new uint8_t[length ? length : 1];
    memcpy(datagram, data + 4, length);
    handle_ping_datagram(datagram, int32_t(length), 0x7F000001, now);
    delete[] datagram;
    fuzz::reset_errors();
    return 0;
}
