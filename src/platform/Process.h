#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the program at the path (no PATH search) with these arguments, the first being its
// name, and waits for it to end. Its exit code; -1 when it could not start or did not exit normally.
int RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);

// The two halves of it: the process id, or -1 when it could not start; then its exit code as above.
int StartProgram(const std::string& path, const std::vector<std::string>& arguments);
int WaitForProgram(int pid);

}  // namespace platform
