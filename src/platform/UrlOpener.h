#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Hands a web or mail address to the desktop's browser. Only "http:", "https:" and "mailto:"
// addresses are passed on, as one argument of a directly started program: never through a shell,
// so no address can run anything else or reach a local file.
class UrlOpener {
public:
    // Starts the program with these arguments (the first names it); true when it started.
    using Spawner = std::function<bool(const std::vector<std::string>& arguments)>;

    UrlOpener();  // starts "xdg-open"
    explicit UrlOpener(Spawner spawner) : m_spawner(std::move(spawner)) {}
    virtual ~UrlOpener() = default;

    // False for an address of another kind (nothing is started) or when starting failed.
    [[nodiscard]] virtual bool Open(const std::string& url);

    static bool IsOpenable(const std::string& url);

private:
    Spawner m_spawner;
};

// Starts a program found on the search path without waiting for it; the child is reaped in the
// background. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& arguments);

}  // namespace platform
