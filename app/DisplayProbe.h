#pragma once
// Asking a display server for its first answer within a time. libxcb waits for the server's
// answer without an end, so a listener that takes the connection and never answers (another
// user's, on the display's socket or port) would hold the start up for ever. The asking runs in
// a child process of its own, ended once the time has passed: nothing of it is left behind.
#include <chrono>
#include <optional>
#include <string>

// How long the start waits for a display to answer: a server on this machine or the local network
// answers within milliseconds.
inline constexpr std::chrono::seconds kDisplayAnswerLimit{5};

// xcb_connection_has_error's value for a connection to the X display `name` (0: connected), or
// std::nullopt when it had none within `limit`.
std::optional<int> XDisplayConnectionError(const std::string& name,
                                           std::chrono::milliseconds limit = kDisplayAnswerLimit);

// Whether the Wayland display `name` (a socket in XDG_RUNTIME_DIR, or an absolute path) answers a
// first request within `limit`.
bool WaylandDisplayAnswers(const std::string& name, std::chrono::milliseconds limit = kDisplayAnswerLimit);
