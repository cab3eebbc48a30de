#include "app/DisplayCheck.h"

#include "app/DisplayProbe.h"

#include <xcb/xcb.h>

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

// The value of a Qt option of the command line (-name value, or --name value), else `fallback`.
std::string QtOption(const std::vector<std::string>& commandLine, std::string_view name, const std::string& fallback)
{
    for (size_t i = 1; i + 1 < commandLine.size(); ++i) {
        std::string_view argument = commandLine[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.starts_with('-') && argument.substr(1) == name)
            return commandLine[i + 1];
    }
    return fallback;
}

// The Qt platform asked for: the command line's choice wins over the environment's, as in Qt.
std::string QtPlatform(const std::vector<std::string>& commandLine)
{
    return QtOption(commandLine, "platform", Variable("QT_QPA_PLATFORM"));
}

bool NeedsNoDisplay(std::string_view platform)
{
    constexpr std::array<std::string_view, 3> kWithoutDisplay = {"offscreen", "minimal", "vnc"};
    return std::any_of(kWithoutDisplay.begin(), kWithoutDisplay.end(),
                       [platform](std::string_view name) { return platform.starts_with(name); });
}

// Whether Qt would take X11 (its xcb platform) and nothing else: asked for by name, or chosen by
// default outside a Wayland session. A list of platforms ("xcb;wayland") lets Qt try the next one.
bool OnlyX11(std::string_view platform, bool wayland)
{
    if (platform.empty())
        return !wayland;
    return platform.substr(0, platform.find(':')) == "xcb";
}

// Whether Qt would take Wayland with no other display to go on to: asked for alone, or where it
// would try Wayland at all (by default in a Wayland session, or in a list) and no X display is
// given.
bool OnlyWayland(std::string_view platform, bool wayland, bool x11)
{
    if (platform.empty())
        return wayland && !x11;
    bool listed = false;
    bool others = false;
    while (!platform.empty()) {
        const std::string_view entry = platform.substr(0, platform.find(';'));
        platform.remove_prefix(std::min(platform.size(), entry.size() + 1));
        (entry.starts_with("wayland") ? listed : others) = true;
    }
    return listed && (!others || !x11);
}

// What keeps the X display `name` from being used, empty when a connection to it is made. The
// connection is closed again at once: Qt makes its own.
std::string XDisplayProblem(const std::string& name)
{
    // A display that has not answered within the limit counts as one that does not answer.
    switch (XDisplayConnectionError(name).value_or(XCB_CONN_ERROR)) {
    case 0: return {};
    case XCB_CONN_CLOSED_PARSE_ERR: return "DISPLAY=" + name + " is not the name of an X display";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X display DISPLAY=" + name + " has no such screen";
    default: return "the X display DISPLAY=" + name + " does not answer";
    }
}

}  // namespace

std::string MissingDisplay(const std::vector<std::string>& commandLine)
{
    const std::string platform = QtPlatform(commandLine);
    if (NeedsNoDisplay(platform))
        return {};
    const bool wayland = !Variable("WAYLAND_DISPLAY").empty();
    // Qt's X11 platform takes the display from its -display option before DISPLAY.
    const std::string display = QtOption(commandLine, "display", Variable("DISPLAY"));
    if (!wayland && display.empty())
        return "DISPLAY (X11) and WAYLAND_DISPLAY are not set";
    if (OnlyWayland(platform, wayland, !display.empty())) {
        // Without WAYLAND_DISPLAY a Wayland client takes the display wayland-0.
        const std::string name = wayland ? Variable("WAYLAND_DISPLAY") : "wayland-0";
        if (WaylandDisplayAnswers(name))
            return {};
        return "the Wayland display WAYLAND_DISPLAY=" + name + " does not answer";
    }
    if (!OnlyX11(platform, wayland))
        return {};
    if (display.empty())
        return "the Qt platform is X11 (" + platform + ") and DISPLAY is not set";
    return XDisplayProblem(display);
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
