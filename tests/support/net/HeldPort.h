#pragma once
// A loopback port that another program holds: a socket bound to it and listening, as another
// user's server would hold it.
#include <string>

namespace kestrum::test {

class HeldPort {
public:
    struct Options {
        std::string address = "127.0.0.1";  // or "::1", which then is held for IPv6 alone
        int port = 0;                       // 0: one the system chooses
        // Open across exec, as a socket of a library that does not ask for close-on-exec is.
        bool inheritable = false;
    };

    HeldPort() : HeldPort(Options{}) {}
    explicit HeldPort(const Options& options);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // False when the address or port could not be had; the reason is in errno then.
    bool Held() const { return m_fd >= 0; }
    int Port() const { return m_port; }
    int Fd() const { return m_fd; }

    // Whether this machine has the IPv6 loopback address.
    static bool Ipv6Loopback();

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

}  // namespace kestrum::test
