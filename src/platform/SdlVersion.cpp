#include <SDL.h>

#include <string>

#include "platform/SdlVersion.h"

namespace platform {

std::string SdlVersionText() {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    return std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." + std::to_string(linked.patch);
}

}  // namespace platform
