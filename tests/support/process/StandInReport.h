#pragma once
// The report of the program that stands in for the programs the tray program starts (the sign-on
// browser, the updater, the URL opener): its "name=value" lines, once the report is whole.
#include "tests/support/wait/Eventually.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// The report's values; empty while there is none.
inline std::map<std::string, std::string> ReadStandInReport(const std::filesystem::path& report)
{
    std::map<std::string, std::string> values;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The descriptors the stand-in found open ("0,1,2"), once it has written its report; "<no report>"
// when it never did within the limit of every wait.
inline std::string WaitForReportedDescriptors(const std::filesystem::path& report)
{
    kestrum::test::Eventually([&] { return std::filesystem::exists(report); });
    const auto values = ReadStandInReport(report);
    return values.count("fds") ? values.at("fds") : "<no report>";
}
