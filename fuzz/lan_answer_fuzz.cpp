// lan_answer_fuzz.cpp: datagrams from anywhere on the local network, taken by an enumerating configuration's idle:
// each answer read only within what arrived, the games kept, merged, reported and dropped.

#include <arpa/inet.h>

#include <cstring>

#include "fuzz_support.h"
#include "net/config_strings.h"
#include "net/lan_enumeration.h"
#include "net/net_clock.h"

using namespace vesk;

static uint32_t fuzz_now;

static uint32_t fuzz_clock()
{
    return fuzz_now;
}

static void check_item(void *, NMEnumerationCommand command, NMEnumerationItem *item)
{
    if (command != kNMEnumClear && (!item || !item->name || strnlen(item->name, kMaxGameNameLen + 1) > kMaxGameNameLen))
        __builtin_trap();
}

// The input: datagrams, each behind a byte of clock steps (tens of ms), two of its length, and one picking the
// sender among four addresses and ports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    set_net_clock(fuzz_clock);
    set_enumeration_broadcast_address(INADDR_LOOPBACK);
    fuzz_now = 1000;
    NMConfigRef config = nullptr;
    if (tcp_NMCreateConfig(nullptr, make_tag("vesk"), "fuzz", nullptr, 0, &config) != 0) return 0;
    config->port = 9; // requests go to the discard port of loopback
    fuzz::require(tcp_NMStartEnumeration(config, check_item, nullptr, false) == 0, "an enumeration starts");
    size_t at = 0;
    while (at + 4 <= size) {
        fuzz_now += uint32_t(data[at]) * 10;
        size_t length = size_t(data[at + 1] | data[at + 2] << 8);
        uint8_t sender = data[at + 3];
        at += 4;
        length = std::min(length, size - at);
        // As received: at most the buffer, in the buffer.
        size_t taken = std::min<size_t>(length, ENUMERATION_RECEIVE_SIZE);
        memcpy(config->buffer, data + at, taken);
        take_enumeration_answer(config, config->buffer, int32_t(taken), INADDR_LOOPBACK + (sender & 3),
            uint16_t(4000 + (sender >> 2 & 3)));
        at += length;
        if (sender & 0x80) tcp_NMIdleEnumeration(config);
        if (config->new_game_count > MAXIMUM_NEW_GAMES_PER_IDLE) __builtin_trap();
    }
    tcp_NMIdleEnumeration(config);
    for (int32_t i = 0; i < config->game_count; ++i) {
        if (config->games[i].name[kMaxGameNameLen] != 0) __builtin_trap();
    }
    if (config->game_count > 0) tcp_NMBindEnumerationItemToConfig(config, NMHostID(config->games[0].host));
    tcp_NMEndEnumeration(config);
    tcp_NMDeleteConfig(config);
    set_enumeration_broadcast_address(INADDR_BROADCAST);
    set_net_clock(nullptr);
    fuzz::reset_errors();
    return 0;
}
