/*
 * Asks the kernel over a netlink socket for its IPv4 routes, then judges the default ones by the
 * state of their interfaces. readDefaultRoutes sends one dump request and hands the route messages
 * to addRoutes, which filters them and gathers their next hops in one list. defaultRouteFlags
 * walks that list and looks up a hop's interface in sysfs unless the route flags already rule it
 * out.
 */
#include "platform/net/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/FileDescriptor.h"

namespace net {

namespace {

struct DefaultRoute {
    int interfaceIndex = 0;
    bool linkDown = false;  // the kernel marks the next hop link-down or dead
};


constexpr unsigned kSequence = 1;
constexpr unsigned kNextHopDown = RTNH_F_LINKDOWN | RTNH_F_DEAD;

void addRoutes(const nlmsghdr& header, std::vector<DefaultRoute>& routes) {
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
    // A prefix length of zero matches any destination, which makes a default route; the type test
    // leaves out blackhole and unreachable routes, which lead nowhere.
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;

    // The header field has only eight bits, so a table number above 255 comes in RTA_TABLE and
    // replaces it. The test against the main table therefore waits until the attributes are read.
    unsigned table = route->rtm_table;
    std::optional<int> outputInterface;
    std::vector<DefaultRoute> nextHops;
    int length = static_cast<int>(RTM_PAYLOAD(&header));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const auto payload = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == RTA_TABLE && payload >= sizeof(__u32)) {
            table = *static_cast<const __u32*>(RTA_DATA(attribute));
        } else if (attribute->rta_type == RTA_OIF && payload >= sizeof(int)) {
            outputInterface = *static_cast<const int*>(RTA_DATA(attribute));
        } else if (attribute->rta_type == RTA_MULTIPATH) {
            auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
            int left = static_cast<int>(payload);
            // rtnh_len counts the hop's own attributes too: with 32 bytes left and lengths of 16,
            // the loop takes two hops. A length of zero would never advance and one above what is
            // left would run past the attribute, so either ends the loop.
            while (left >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
                   hop->rtnh_len <= left) {
                nextHops.push_back({hop->rtnh_ifindex, (hop->rtnh_flags & kNextHopDown) != 0});
                left -= RTNH_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
        }
    }
    if (table != RT_TABLE_MAIN) return;
    if (outputInterface) nextHops.push_back({*outputInterface, (route->rtm_flags & kNextHopDown) != 0});
    routes.insert(routes.end(), nextHops.begin(), nextHops.end());
}

// The main table's IPv4 default routes, one entry per next hop; nothing when the dump fails.
std::optional<std::vector<DefaultRoute>> readDefaultRoutes() {
    const core::FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket) return std::nullopt;
    // The kernel answers a dump at once; the limit only keeps a broken one off the caller's thread.
    const timeval limit{2, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        rtmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = kSequence;
    request.message.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return std::nullopt;
    }

    std::vector<DefaultRoute> routes;
    alignas(nlmsghdr) static thread_local char buffer[32768];
    while (true) {
        // MSG_TRUNC makes recv return the full length even of a message larger than the buffer, so
        // the size test below can reject a cut one.
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, MSG_TRUNC);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0 || static_cast<size_t>(received) > sizeof buffer) return std::nullopt;
        int left = static_cast<int>(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_seq != kSequence) continue;
            // A dump can span several messages, so only this mark makes the list whole; an error
            // or time-out before it discards the routes gathered so far.
            if (header->nlmsg_type == NLMSG_DONE) return routes;
            if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (header->nlmsg_type == RTM_NEWROUTE) addRoutes(*header, routes);
        }
    }
}

std::optional<std::string> operationalState(int interfaceIndex) {
    char name[IF_NAMESIZE] = {};
    if (::if_indextoname(static_cast<unsigned>(interfaceIndex), name) == nullptr) return std::nullopt;
    std::ifstream file(std::string("/sys/class/net/") + name + "/operstate");
    std::string state;
    if (!std::getline(file, state)) return std::nullopt;
    return state;
}

}  // namespace

ReachabilityFlags Reachability::defaultRouteFlags() {
    const auto routes = readDefaultRoutes();
    if (!routes || routes->empty()) return {};
    bool usable = false;
    // One usable hop is enough: states "down" and "up" give reachable alone, while two hops that
    // are "down" set both flags.
    for (const auto& route : *routes) {
        if (route.linkDown) continue;
        const auto state = operationalState(route.interfaceIndex);
        // One unreadable state voids the whole answer, even after a usable hop.
        if (!state) return {};
        // Interfaces such as lo or tun report no state of their own: "unknown".
        usable = usable || *state == "up" || *state == "unknown";
    }
    return {.reachable = true, .connectionRequired = !usable};
}

}  // namespace net
