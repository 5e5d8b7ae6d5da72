/*
 * Reports the SDL version loaded at run time, not the headers' version.
 */
#include <SDL.h>

#include "platform/SdlVersion.h"

namespace platform {

SdlVersion LinkedSdlVersion() {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    return {linked.major, linked.minor, linked.patch};
}

}  // namespace platform
