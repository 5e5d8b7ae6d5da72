/*
 * Starts named threads whose alternate signal stack is set up before the body runs and lasts until
 * it returns.
 */
#include "platform/Threads.h"

#include <pthread.h>

#include <utility>

#include "platform/FaultHandler.h"

namespace platform {

std::thread StartThread(std::string name, std::function<void()> body) {
    return std::thread([name = std::move(name), body = std::move(body)] {
        const AlternateSignalStack stack;
        // pthread_setname_np refuses a longer name outright instead of cutting it.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
    });
}

}  // namespace platform
