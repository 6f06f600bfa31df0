// bench_loopback_config.h: a TCP/IP configuration of the net layer for 127.0.0.1 and a port, as the net benchmarks
// open their listeners and clients with.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/config_strings.h"
#include "net/net_module_manager.h"
#include "net/tcpip_module.h"

namespace vesk::bench {

// Gathers the settings as tokens in one string and has ProtocolCreateConfig build the
// configuration from it. The result stays null when none was made, so a caller must check it.
inline PConfigRef loopback_config(int32_t port)
{
    // Begins as an empty string because every put_token call below works on this same buffer in
    // turn.
    char string[MAXIMUM_CONFIG_LENGTH] = "";
    int32_t type = int32_t(kModuleID), version = int32_t(kVersion), game_id = int32_t(make_tag("vesk")), mode = 2;
    put_token(string, sizeof(string) - 1, "type", _token_integer, &type, sizeof(type));
    put_token(string, sizeof(string) - 1, "version", _token_integer, &version, sizeof(version));
    put_token(string, sizeof(string) - 1, "gameID", _token_integer, &game_id, sizeof(game_id));
    // Text tokens pass the characters themselves with a size of 0, where integer tokens pass a
    // variable's address and its size.
    put_token(string, sizeof(string) - 1, "gameName", _token_text, "bench", 0);
    put_token(string, sizeof(string) - 1, "mode", _token_integer, &mode, sizeof(mode));
    put_token(string, sizeof(string) - 1, "IPaddr", _token_text, "127.0.0.1", 0);
    put_token(string, sizeof(string) - 1, "IPport", _token_integer, &port, sizeof(port));
    PConfigRef config = nullptr;
    ProtocolCreateConfig(kTCPIPProtocol, make_tag("vesk"), "bench", nullptr, 0, string, &config);
    if (config) config->configuration_data->host = INADDR_LOOPBACK;
    return config;
}

} // namespace vesk::bench
