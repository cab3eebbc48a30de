#include "ResidentMemory.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size(), name) == 0)
            return std::stoull(line.substr(name.size())) * 1024;
    throw std::runtime_error("no " + name + " in /proc/self/status");
}

}  // namespace

ResidentPeak::ResidentPeak()
{
    // "5" resets the peak (VmHWM) to the present size.
    std::ofstream("/proc/self/clear_refs") << "5";
    m_start = StatusBytes("VmRSS:");
}

std::uint64_t ResidentPeak::GrowthBytes() const
{
    const std::uint64_t peak = StatusBytes("VmHWM:");
    return peak > m_start ? peak - m_start : 0;
}

std::uint64_t ResidentPeak::HeldBytes() const
{
    const std::uint64_t now = StatusBytes("VmRSS:");
    return now > m_start ? now - m_start : 0;
}
