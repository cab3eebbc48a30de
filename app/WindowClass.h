#pragma once
// One name by which the desktop knows the program's windows, whatever link or path started it
// (the menu's entry, the link in bin/, the program file itself after a relaunch): X11's WM_CLASS,
// both of its parts, and Wayland's application id. The desktop entry's StartupWMClass is the
// same, so that the desktop matches the windows to the entry.
#include <string>
#include <vector>

inline constexpr const char* kWindowClass = "kestrum-manager";

// The command line as Qt is to see it: the arguments as given, the program's name kWindowClass.
// Qt's X11 side takes the instance part of the class from argv[0]'s name; the class part is the
// application name, which this sets too, with the desktop file name. Make it before the
// application object, which keeps the count and the array for its life, and keep it as long.
class QtCommandLine {
public:
    QtCommandLine(int argc, char** argv);
    QtCommandLine(const QtCommandLine&) = delete;
    QtCommandLine& operator=(const QtCommandLine&) = delete;

    int& Count() { return m_count; }
    char** Values() { return m_values.data(); }

private:
    std::string m_name = kWindowClass;
    std::vector<char*> m_values;
    int m_count = 0;
};
