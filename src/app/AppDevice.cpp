/*
 * Gives the frame a device result's name by passing it to DeviceResultName.
 */
#include "app/AppDevice.h"

std::string AppDevice::ResultToString(int result) { return DeviceResultName(result); }
