#include "platform/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/Threads.h"

namespace platform {
namespace {

std::string FileName(std::string name) {
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// The folder may not exist yet on a fresh account. Folders made here are private.
void MakeFolders(const std::string& folder) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') ::mkdir(folder.substr(0, pos).c_str(), 0700);
    }
}

// False when the path does not fit a socket address.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder, const std::string& name) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    m_folder = base;
    m_lockPath = base + FileName(name) + "Mutex";
    m_socketPath = base + FileName(name) + "Notify";
}

SingleInstance::~SingleInstance() {
    if (m_watcher.joinable()) {
        const uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
        m_watcher.join();
    }
    if (m_stopFd >= 0) ::close(m_stopFd);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
    // The lock file stays: removing it would let a newcomer lock a different file than a
    // process still opening the old one.
    if (m_lockFd >= 0) ::close(m_lockFd);
}

bool SingleInstance::Acquire() {
    if (Held()) return true;
    MakeFolders(m_folder);
    const int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "SingleInstance: cannot open '" + m_lockPath + "': " + std::strerror(errno);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        m_error = "SingleInstance: cannot lock '" + m_lockPath + "': " + std::strerror(error);
        return true;
    }
    m_lockFd = fd;
    Listen();
    return true;
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!SocketAddress(m_socketPath, address)) {
        m_error = "SingleInstance: socket path '" + m_socketPath + "' is too long; no wake-ups";
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = std::string("SingleInstance: no socket: ") + std::strerror(errno);
        return;
    }
    // Holding the lock proves that a socket left here belongs to an instance that has ended.
    ::unlink(m_socketPath.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        m_error = "SingleInstance: cannot listen on '" + m_socketPath + "': " + std::strerror(errno);
        ::close(fd);
        return;
    }
    m_listenFd = fd;
}

bool SingleInstance::WakeRunning() {
    sockaddr_un address;
    if (!SocketAddress(m_socketPath, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool woke = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (woke) {
        const char byte = 1;
        woke = ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
    }
    ::close(fd);
    return woke;
}

int SingleInstance::TakeWakeups() {
    if (m_watcher.joinable()) return m_knocks.exchange(0);
    return AcceptWaiting();
}

void SingleInstance::WatchWakeups(std::function<void()> onKnock) {
    if (m_listenFd < 0 || m_watcher.joinable()) return;
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        m_error = std::string("SingleInstance: no eventfd: ") + std::strerror(errno) + "; knocks are seen only when asked for";
        return;
    }
    m_onKnock = std::move(onKnock);
    // Knocks that came before the watch are counted now, by the caller's next TakeWakeups.
    m_knocks += AcceptWaiting();
    m_watcher = StartThread("instance", [this] { Watch(); });
}

void SingleInstance::Watch() {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;  // no knock can come any more
        if (const int count = AcceptWaiting(); count > 0) {
            m_knocks += count;
            if (m_onKnock) m_onKnock();
        } else {
            // A knock that cannot be taken (no file descriptors left) stays readable: no spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

int SingleInstance::AcceptWaiting() {
    if (m_listenFd < 0) return 0;
    int count = 0;
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ++count;
        ::close(fd);
    }
    return count;
}

}  // namespace platform
