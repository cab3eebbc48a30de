/*
 * Lists the machine's network adapters with hardware addresses from getifaddrs and gives each one
 * its default gateway from /proc/net/route. ParseDefaultGateways turns the route table text into a
 * map from interface name to dotted address. ListNetworkAdapters builds that map once per listing,
 * copies each link-layer entry's hardware address and looks up its gateway by interface name. An
 * interface with no default route keeps the gateway 0.0.0.0.
 */
#include "platform/NetworkAdapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/FileContent.h"

namespace {

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// /proc/net/route prints addresses as the hexadecimal form of the 32-bit value in host
// (little-endian) order: 010200C0 is 192.0.2.1.
std::string DottedFromRouteHex(const std::string& hex)
{
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    char text[16];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                  (value >> 24) & 0xFF);
    return text;
}

}  // namespace

std::map<std::string, std::string> ParseDefaultGateways(std::string_view procNetRoute)
{
    std::map<std::string, std::string> gateways;
    std::istringstream in{std::string(procNetRoute)};
    std::string line;
    // The heading line is discarded; on an empty text the loop then reads nothing and the map is
    // empty.
    std::getline(in, line);  // column headings
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flagsText;
        // Lines with fewer than four fields are skipped; any later columns are ignored.
        if (!(fields >> iface >> destination >> gateway >> flagsText))
            continue;
        const unsigned long flags = std::strtoul(flagsText.c_str(), nullptr, 16);
        // The flags column is hexadecimal as well. A route with destination 00000000 still counts
        // only when it is both up and through a gateway.
        if (destination != "00000000" || !(flags & RTF_UP) || !(flags & RTF_GATEWAY))
            continue;
        gateways.emplace(iface, DottedFromRouteHex(gateway));  // the first default route wins
    }
    return gateways;
}

std::string RouteTableText()
{
    return ReadFileContent("/proc/net/route").value_or(std::string());
}

int ListNetworkAdapters(std::vector<NetworkAdapter>& adapters)
{
    adapters.clear();
    ifaddrs* raw = nullptr;
    // EIO is returned if getifaddrs left errno at 0, so a failure never reads as 0, which means
    // success.
    if (getifaddrs(&raw) != 0)
        return errno ? errno : EIO;
    std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);

    std::map<std::string, std::string> gateways;
    gateways = ParseDefaultGateways(RouteTableText());

    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // Only link-layer (AF_PACKET) entries carry the hardware address; the same interface's
        // IPv4 and IPv6 entries are skipped here.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 0)
            continue;
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name;
        // The length is clamped to the 8-byte array, so a longer address is cut short and the copy
        // stays inside the array.
        adapter.addressLength = std::min<std::size_t>(link->sll_halen, adapter.address.size());
        std::memcpy(adapter.address.data(), link->sll_addr, adapter.addressLength);
        if (auto it = gateways.find(adapter.name); it != gateways.end())
            adapter.gateway = it->second;
        adapters.push_back(std::move(adapter));
    }
    // ENODEV also covers the case where every interface was filtered out.
    return adapters.empty() ? ENODEV : 0;
}
