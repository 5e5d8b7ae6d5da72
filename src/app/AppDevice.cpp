#include "app/AppDevice.h"

std::string AppDevice::ResultToString(int result) {
    switch (result) {
        case kOk: return "RESULT_OK";
        case 1: return "RESULT_FAIL";
        case 2: return "RESULT_DIRECTX_CREATE_FAIL";
        case 3: return "RESULT_SURFACE_FAIL";
        case kFullscreenModeUnusable: return "RESULT_EXCLUSIVE_FAIL";
        case kFullscreenDepthUnusable: return "RESULT_DISPCHANGE_FAIL";
        case kWindowedDepthUnusable: return "RESULT_INVALID_COLORDEPTH";
        default: return "RESULT_UNKNOWN";
    }
}
