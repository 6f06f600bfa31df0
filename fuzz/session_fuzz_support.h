// session_fuzz_support.h: what the two session targets share: the module layer started once, a networking clock
// that moves a second on at every read so that no wait lasts, and loopback sockets for the far side.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "fuzz_support.h"
#include "net/net_clock.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"

namespace vesk::fuzz {

inline uint32_t stepping_clock()
{
    static uint32_t now = 0;
    return now += 1000;
}

inline void start_session_fuzzing()
{
    static const bool started = [] {
        enter_fuzz_folder();
        set_net_clock(stepping_clock);
        return require(InitUber(), "the module layer");
    }();
    (void)started;
}

inline sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

inline uint16_t socket_port(int descriptor)
{
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// A configuration for 127.0.0.1 and a port; the caller disposes of it.
inline PConfigRef loopback_config(uint16_t port)
{
    char string[256];
    slprintf(string, sizeof(string),
        "type=%d\tversion=256\tgameID=%d\tgameName=fuzz\tmode=2\tIPaddr=127.0.0.1\tIPport=%d\t", int(make_tag("Inet")),
        int(make_tag("vesk")), int(port));
    PConfigRef config = nullptr;
    ProtocolCreateConfig(make_tag("Inet"), make_tag("vesk"), "", nullptr, 0, string, &config);
    return config;
}

inline void ignore_message(net_message_header *)
{
}
inline const char *fuzz_text(int16_t)
{
    return "text %d";
}

} // namespace vesk::fuzz
