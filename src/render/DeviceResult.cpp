/*
 * Turns a device result into a fixed string literal; the parameter is a plain int, so a value
 * outside the enum reaches the default case and still gives printable text.
 */
#include "render/DeviceResult.h"

const char* DeviceResultName(int result) {
    switch (result) {
        case kDeviceOk: return "RESULT_OK";
        case kDeviceFailed: return "RESULT_FAIL";
        case kDeviceNotCreated: return "RESULT_DIRECTX_CREATE_FAIL";
        case kDeviceSurfaceFailed: return "RESULT_SURFACE_FAIL";
        case kDeviceExclusiveFailed: return "RESULT_EXCLUSIVE_FAIL";
        case kDeviceDisplayChangeFailed: return "RESULT_DISPCHANGE_FAIL";
        case kDeviceInvalidColorDepth: return "RESULT_INVALID_COLORDEPTH";
        default: return "RESULT_UNKNOWN";
    }
}
