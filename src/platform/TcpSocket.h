#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The IPv4 address of a host name or a dotted address (the short dotted forms too), in host byte
// order. Names under ".invalid" fail at once: they never exist, and asking the network would only
// make the caller wait.
[[nodiscard]] bool ResolveHost(const std::string& host, uint32_t& address);

// One non-blocking TCP connection. Writing to a connection the peer has closed fails with an error
// instead of raising SIGPIPE.
class TcpSocket {
public:
    enum class WaitResult { Ready, TimedOut, Failed };
    // Send and Receive: nothing could move without blocking.
    static constexpr long kWouldBlock = -2;

    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    [[nodiscard]] bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Starts connecting; false when the attempt failed at once. Completion shows as writability,
    // after which ConnectError tells how it went.
    [[nodiscard]] bool StartConnect(uint32_t address, int port);
    int ConnectError() const;  // 0 once connected

    // Waits up to timeoutMs for the asked readiness. An error or hang-up on the socket is Failed,
    // except a peer's orderly close while reading, which reads as Ready (Receive then gives 0).
    WaitResult Wait(bool forRead, bool forWrite, int timeoutMs);

    // Bytes moved, kWouldBlock, or -1 on an error; Receive gives 0 when the peer closed.
    long Send(const char* bytes, size_t size);
    long Receive(char* buffer, size_t size);

private:
    int m_fd = -1;
};

}  // namespace platform
