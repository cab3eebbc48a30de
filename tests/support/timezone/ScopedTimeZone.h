#pragma once
// Sets the process's time zone (TZ) for the life of the object, for tests of local dates and
// times; the previous setting comes back afterwards.
#include "tests/support/env/ScopedEnv.h"

#include <ctime>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_zone(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() { Restore(); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    void Restore()
    {
        m_zone.reset();
        ::tzset();
    }

    std::optional<ScopedEnv> m_zone;
};
