#pragma once
// A small seeded generator in place of the C library's rand(): the same range (0 to 32767),
// but owned by its caller, so that textured fills come out the same on every paint and in tests.

#include <cstdint>

class SeededRandom {
public:
    static constexpr int kMax = 32767;

    explicit SeededRandom(std::uint32_t seed = 1) : m_state(seed) {}

    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state;
};
