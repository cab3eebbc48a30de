#include "platform/NetworkAdapters.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultGateways, TakesDefaultRoutesWithGatewayFlagOnly)
{
    const std::string text = std::string(kHeader)
                             + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"   // link route
                               "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"   // default via 192.0.2.1
                               "wlan0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"  // no gateway flag
                               "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
                               "eth1\t00000000\t FE01A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";  // not up
    const auto gateways = ParseDefaultGateways(text);
    ASSERT_EQ(gateways.size(), 1u);
    EXPECT_EQ(gateways.at("eth0"), "192.0.2.1");
}

TEST(DefaultGateways, FirstDefaultRouteOfAnInterfaceWins)
{
    const std::string text = std::string(kHeader)
                             + "eth0\t00000000\t0A00000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                               "eth0\t00000000\t0B00000A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n";
    EXPECT_EQ(ParseDefaultGateways(text).at("eth0"), "10.0.0.10");
}

TEST(DefaultGateways, EmptyOrHeaderOnly)
{
    EXPECT_TRUE(ParseDefaultGateways("").empty());
    EXPECT_TRUE(ParseDefaultGateways(kHeader).empty());
}

TEST(NetworkAdapters, ListsNoLoopbackAndKeepsHardwareAddresses)
{
    std::vector<NetworkAdapter> adapters;
    const int code = ListNetworkAdapters(adapters);
    if (code != 0) {
        EXPECT_TRUE(adapters.empty());
        GTEST_SKIP() << "no network adapter on this machine";
    }
    for (const auto& adapter : adapters) {
        EXPECT_NE(adapter.name, "lo");
        EXPECT_GT(adapter.addressLength, 0u);
        EXPECT_FALSE(adapter.gateway.empty());
    }
}

}  // namespace
