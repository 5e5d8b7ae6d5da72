#pragma once

// What making the 3D device came to. The numbers are part of the frame's contract: it tests
// them, and the logs show the names.
enum DeviceResult : int {
    kDeviceOk = 0,
    kDeviceFailed = 1,
    kDeviceNotCreated = 2,
    kDeviceSurfaceFailed = 3,
    kDeviceExclusiveFailed = 4,      // full screen: the display could not be taken over
    kDeviceDisplayChangeFailed = 5,  // full screen: the display mode could not be set
    kDeviceInvalidColorDepth = 6,    // no display and surface format the device takes together
};

// "RESULT_OK" and so on; "RESULT_UNKNOWN" for any other number.
const char* DeviceResultName(int result);
