#include "app/DisplayCheck.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read in main, before any thread
    return value != nullptr ? value : "";
}

// The Qt platform asked for: the command line's choice wins over the environment's, as in Qt.
std::string QtPlatform(const std::vector<std::string>& commandLine)
{
    for (size_t i = 1; i + 1 < commandLine.size(); ++i)
        if (commandLine[i] == "-platform" || commandLine[i] == "--platform")
            return commandLine[i + 1];
    return Variable("QT_QPA_PLATFORM");
}

bool NeedsNoDisplay(std::string_view platform)
{
    constexpr std::array<std::string_view, 3> kWithoutDisplay = {"offscreen", "minimal", "vnc"};
    return std::any_of(kWithoutDisplay.begin(), kWithoutDisplay.end(),
                       [platform](std::string_view name) { return platform.starts_with(name); });
}

}  // namespace

std::string MissingDisplay(const std::vector<std::string>& commandLine)
{
    if (NeedsNoDisplay(QtPlatform(commandLine)) || !Variable("WAYLAND_DISPLAY").empty() || !Variable("DISPLAY").empty())
        return {};
    return "DISPLAY (X11) and WAYLAND_DISPLAY are not set";
}

std::optional<int> RefuseWithoutDisplay(const std::vector<std::string>& commandLine, std::ostream& err)
{
    const std::string problem = MissingDisplay(commandLine);
    if (problem.empty())
        return std::nullopt;
    err << "kestrum-manager: no display: " << problem
        << ".\n"
           "kestrum-manager: KestrumManager is a tray program for a graphical desktop session: start it\n"
           "kestrum-manager: there, in a session whose panel has a notification area (a tray), for\n"
           "kestrum-manager: example KDE Plasma, Xfce, MATE or Cinnamon (GNOME shows one with its\n"
           "kestrum-manager: AppIndicator extension).\n";
    return 1;
}
