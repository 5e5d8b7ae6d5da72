/*
 * Resolves host names to IPv4 addresses and drives one non-blocking TCP connection over a single
 * descriptor. A connection runs through Open, StartConnect, Wait for writing and ConnectError,
 * then Send and Receive, with Wait again whenever they give kWouldBlock. Addresses and ports are
 * in host byte order at the interface and are swapped only where they meet the system calls. A
 * descriptor of -1 means closed, and each call that needs a socket then reports failure.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace platform {

namespace {

// Works on its own copy, so "Foo.INVALID." is compared as "foo.invalid" and matches. The suffix
// includes its dot, so "notinvalid" does not.
bool IsInvalidName(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string suffix = ".invalid";
    return host == "invalid" ||
           (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

bool ResolveHost(const std::string& host, uint32_t& address) {
    address = 0;
    // c_str() would end at an embedded NUL, and a shorter, different name would be looked up.
    if (host.empty() || host.find('\0') != std::string::npos) return false;
    in_addr dotted{};
    // Numeric forms are settled here without a lookup: "127.1" gives 0x7F000001.
    if (inet_aton(host.c_str(), &dotted)) {
        address = ntohl(dotted.s_addr);
        return true;
    }
    if (IsInvalidName(host)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // Only the first result is used. The AF_INET hint is what makes the cast to sockaddr_in valid.
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool TcpSocket::Open() {
    // Reopening drops the previous connection first, otherwise its descriptor would leak.
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return m_fd >= 0;
}

void TcpSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool TcpSocket::StartConnect(uint32_t address, int port) {
    if (m_fd < 0 || port <= 0 || port > 65535) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(address);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return true;
    // An interrupted connect carries on in the background just like one in progress, so both count
    // as started.
    return errno == EINPROGRESS || errno == EINTR;
}

int TcpSocket::ConnectError() const {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so a failure is reported once. It is 0 while the attempt is
    // still pending too, so ask only after Wait has shown writability.
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return EBADF;
    return error;
}

TcpSocket::WaitResult TcpSocket::Wait(bool forRead, bool forWrite, int timeoutMs) {
    if (m_fd < 0) return WaitResult::Failed;
    pollfd entry{m_fd, static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0)), 0};
    const int count = ::poll(&entry, 1, timeoutMs);
    // A signal can end the wait early and still gives TimedOut, so a caller with a deadline must
    // check its own clock.
    if (count < 0) return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    if (count == 0) return WaitResult::TimedOut;
    if (entry.revents & (POLLERR | POLLNVAL)) return WaitResult::Failed;
    // A hang-up counts as Ready for a reader, so that buffered bytes and the final 0 can still be
    // fetched. For a wait that only writes, the next test makes it Failed.
    if (forRead && (entry.revents & (POLLIN | POLLHUP))) return WaitResult::Ready;
    if (entry.revents & POLLHUP) return WaitResult::Failed;
    if (forWrite && (entry.revents & POLLOUT)) return WaitResult::Ready;
    return WaitResult::TimedOut;
}

long TcpSocket::Send(const char* bytes, size_t size) {
    if (m_fd < 0) return -1;
    // May take fewer bytes than asked; the caller sends the rest again from that offset.
    const ssize_t sent = ::send(m_fd, bytes, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kWouldBlock : -1;
}

long TcpSocket::Receive(char* buffer, size_t size) {
    if (m_fd < 0) return -1;
    const ssize_t received = ::recv(m_fd, buffer, size, 0);
    if (received >= 0) return static_cast<long>(received);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kWouldBlock : -1;
}

}  // namespace platform
