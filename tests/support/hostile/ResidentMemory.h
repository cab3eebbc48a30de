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

private:
    std::uint64_t m_start;
};
