#pragma once

namespace platform {

// The version of the SDL library the program runs with (window, input and sound), read without
// the heap.
struct SdlVersion {
    int major = 0, minor = 0, patch = 0;
};
SdlVersion LinkedSdlVersion();

}  // namespace platform
