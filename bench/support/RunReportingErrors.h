#pragma once
// The main of a benchmark whose rounds throw on failure: a failed round ends it with its reason
// and exit status 1 instead of an abort.
#include <cstdio>
#include <exception>

namespace kestrum::bench {

template <class Run>
int RunReportingErrors(Run run, int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace kestrum::bench
