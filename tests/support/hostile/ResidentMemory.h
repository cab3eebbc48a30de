#pragma once
// The resident memory of this process, for tests that show by their outcome, not by time, that
// a flood was refused: its peak during a piece of work stays far below what the flood sent.
#include <cstdint>

class ResidentPeak {
public:
    // Starts the measurement: the peak so far is forgotten.
    ResidentPeak();
    // How far the resident memory rose above its size at the start, at its highest since then.
    std::uint64_t GrowthBytes() const;
    // How far the resident memory is above its size at the start now.
    std::uint64_t HeldBytes() const;

private:
    std::uint64_t m_start;
};

// The growth a bounded piece of work may show when it needs `bytes`: under AddressSanitizer the
// freed blocks its quarantine holds (256 MB by default) stay resident, so a busy machine can
// show them on top.
constexpr std::uint64_t FlatGrowthBound(std::uint64_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    return bytes + (std::uint64_t{256} << 20);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return bytes + (std::uint64_t{256} << 20);
#else
    return bytes;
#endif
#else
    return bytes;
#endif
}
