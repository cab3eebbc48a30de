#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One network adapter with a hardware address, as the adapter list of the system shows it.
struct NetworkAdapter {
    std::string name;
    std::array<unsigned char, 8> address{};  // hardware address; the first addressLength bytes count
    std::size_t addressLength = 0;
    std::string gateway = "0.0.0.0";  // dotted IPv4 default gateway, all zeros without one
};

// Default-route gateways per interface from the text of /proc/net/route
// (interface name -> dotted gateway). Only destination 0.0.0.0 with the gateway flag counts.
std::map<std::string, std::string> ParseDefaultGateways(std::string_view procNetRoute);

// The route table's text: it changes whenever the default route (and so the adapter reported as
// the machine's) may have changed. Empty when it cannot be read.
std::string RouteTableText();

// The adapters of this machine in interface order: every non-loopback interface with a
// hardware address, each with the gateway of its default route. Returns 0 on success, or an
// errno value when the list cannot be read (ENODEV when there is no adapter at all).
int ListNetworkAdapters(std::vector<NetworkAdapter>& adapters);
