#pragma once
// The program lives in the notification area of a graphical desktop session: without a display,
// or with an X display that does not answer, it ends with a message of its own instead of Qt's
// abort.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Why the program has no display to show its windows on: neither X11's DISPLAY nor Wayland's
// WAYLAND_DISPLAY is set and the Qt platform (the command line's -platform, else
// QT_QPA_PLATFORM) needs one; or Qt would take X11 (xcb, asked for or by default outside a
// Wayland session) and its display (the command line's -display, else DISPLAY) takes no
// connection, where Qt would abort. Empty when there is a display or the platform needs none
// (offscreen, minimal, vnc).
std::string MissingDisplay(const std::vector<std::string>& commandLine);

// When MissingDisplay finds no display, says so on `err` and gives the exit status, 1;
// std::nullopt otherwise, and the program starts as usual.
std::optional<int> RefuseWithoutDisplay(const std::vector<std::string>& commandLine, std::ostream& err);
