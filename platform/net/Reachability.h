#pragma once

namespace net {

struct ReachabilityFlags {
    bool reachable = false;           // a default route exists
    bool connectionRequired = false;  // ... but its link must be brought up first
};

// The usability of the IPv4 default route, read from the kernel's routing table.
class Reachability {
public:
    // Reads the main table's unicast default routes and their interfaces' operational state;
    // synchronous, no network traffic, any thread. No default route, or a failed read, gives
    // neither flag.
    static ReachabilityFlags defaultRouteFlags();
};

}  // namespace net
