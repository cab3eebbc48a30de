#pragma once
// One local signing service for all tests of a suite: starting one takes a moment.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/localservice/LocalService.h"

template <bool Https = false>
class LocalServiceSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kestrum::test::LocalService::Options options;
        options.https = Https;
        m_service = std::make_unique<kestrum::test::LocalService>(options);
    }
    static void TearDownTestSuite() { m_service.reset(); }

    static inline std::unique_ptr<kestrum::test::LocalService> m_service;
};
