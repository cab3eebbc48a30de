#pragma once
// Another local user's flood of connections to a loopback server, run in a process of its own
// (kestrum-test-connection-flood): idle connections that send nothing and connections that send
// the start of a request a byte at a time, each opened again as soon as the server closes it.
// It runs until the object goes.
#include <sys/types.h>

#include <string>

class ConnectionFlood {
public:
    ConnectionFlood(const std::string& address, int port, int idle, int drips);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    // Every connection has been made at least once; false when that did not come within the
    // limit of every wait (kWaitLimit).
    bool WaitUntilReady();

private:
    pid_t m_pid = -1;
    int m_input = -1;   // closing it ends the flood
    int m_output = -1;  // where it says it is ready
};
