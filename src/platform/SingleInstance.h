#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

// One running instance per user: a lock on a file, and a local socket beside it by which a
// second instance wakes the first. The lock dies with its holder, so a crash never leaves it taken.
class SingleInstance {
public:
    // Files in `folder` (made when missing): name + "Mutex" (the lock) and name + "Notify" (the socket).
    SingleInstance(const std::string& folder, const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock. When the lock cannot be tried at all (no
    // folder, no permission) the answer is true: a broken lock must not keep the game from
    // starting. LastError() then says why.
    [[nodiscard]] bool Acquire();
    bool Held() const { return m_lockFd >= 0; }

    // From a second instance: wakes the holder. False when nobody listens.
    bool WakeRunning();

    // In the holder: how many wake-ups came since the last call. Never blocks; once watched, it
    // makes no system call.
    int TakeWakeups();

    // In the holder: from now on a thread of this object takes each knock as it comes, counts it
    // for TakeWakeups and then calls onKnock there, so a loop asleep until input learns of it.
    // The thread ends with the object.
    void WatchWakeups(std::function<void()> onKnock);

    const std::string& LastError() const { return m_error; }

private:
    void Listen();
    int AcceptWaiting();
    void Watch();

    std::string m_folder;
    std::string m_lockPath;
    std::string m_socketPath;
    int m_lockFd = -1;
    int m_listenFd = -1;
    std::string m_error;
    int m_stopFd = -1;  // written to end the watch
    std::thread m_watcher;
    std::function<void()> m_onKnock;
    std::atomic<int> m_knocks{0};
};

}  // namespace platform
