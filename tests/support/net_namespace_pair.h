// net_namespace_pair.h: two network namespaces of a test's own joined by a veth pair, with addresses of their own,
// so that the game's fixed ports and the local network's broadcast stay inside the test. Needs root and ip.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vesk::test {

struct net_namespace_pair {
    std::string host_side, other_side, veth;
    bool made = false;

    // The prefix keeps the names of two tests apart; the process id keeps two runs of one test apart.
    explicit net_namespace_pair(const std::string &prefix)
    {
        const std::string id = std::to_string(getpid());
        host_side = "vesk-" + prefix + "-h" + id;
        other_side = "vesk-" + prefix + "-l" + id;
        veth = prefix.substr(0, 2) + id;
        if (geteuid() != 0 || !run_quietly("ip netns add " + host_side)) return;
        made = run_quietly("ip netns add " + other_side)
            && run_quietly("ip link add " + veth + "h netns " + host_side + " type veth peer name " + veth + "l netns "
                + other_side)
            && run_quietly(in(host_side, "ip addr add 10.231.47.1/24 dev " + veth + "h"))
            && run_quietly(in(host_side, "ip link set " + veth + "h up"))
            && run_quietly(in(host_side, "ip link set lo up"))
            && run_quietly(in(other_side, "ip addr add 10.231.47.2/24 dev " + veth + "l"))
            && run_quietly(in(other_side, "ip link set " + veth + "l up"))
            && run_quietly(in(other_side, "ip link set lo up"))
            // The limited broadcast leaves by the default route: the pair is the only way out.
            && run_quietly(in(other_side, "ip route add default dev " + veth + "l"));
    }
    ~net_namespace_pair()
    {
        run_quietly("ip netns del " + host_side);
        run_quietly("ip netns del " + other_side);
    }
    net_namespace_pair(const net_namespace_pair &) = delete;
    net_namespace_pair &operator=(const net_namespace_pair &) = delete;

    static std::string in(const std::string &name, const std::string &command)
    {
        return "ip netns exec " + name + " " + command;
    }
    static bool run_quietly(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }
};

} // namespace vesk::test
