#pragma once
// The program lives in the notification area of a graphical desktop session: without a display,
// or with a display that does not answer within a few seconds, it ends with a message of its own
// instead of Qt's abort or an endless wait.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Why the program has no display to show its windows on: neither X11's DISPLAY nor Wayland's
// WAYLAND_DISPLAY is set and the Qt platform (the command line's -platform, else
// QT_QPA_PLATFORM) needs one; or Qt would take X11 (xcb, asked for or by default outside a
// Wayland session) and its display (the command line's -display, else DISPLAY) takes no
// connection or gives no answer within kDisplayAnswerLimit, where Qt would abort or wait for
// ever; or Qt would take Wayland with no X display to go on to (asked for alone, or by default
// in a Wayland session without DISPLAY) and the Wayland display does not answer within that
// limit. Empty when there is a display or the platform needs none (offscreen, minimal, vnc).
std::string MissingDisplay(const std::vector<std::string>& commandLine);

// When MissingDisplay finds no display, says so on `err` and gives the exit status, 1;
// std::nullopt otherwise, and the program starts as usual.
std::optional<int> RefuseWithoutDisplay(const std::vector<std::string>& commandLine, std::ostream& err);
