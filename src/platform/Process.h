#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the program at the path (no PATH search) with these arguments, the first being its
// name, and waits for it to end. Its exit code; -1 when it could not start or did not exit normally.
int RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace platform
