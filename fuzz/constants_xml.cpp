// The "constants.xml" reader over arbitrary bytes: XML, attribute order and every definition
// evaluated as an expression over the global value table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CriticalSection.h"
#include "data/Constants.h"
#include "data/DataServices.h"
#include "data/GlobalValues.h"
#include "data/Parser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Definitions read earlier ones through "constant", as in the program.
    static const bool installed = (InstallDataServices(), true);
    (void)installed;
    fuzz::SilenceParserErrors();
    const std::string path = fuzz::ScratchFile("constants.xml");
    fuzz::WriteBytes(path, data, size);
    Constants constants(path);
    // Each input starts from an empty table, so runs do not depend on each other.
    CriticalSectionGuard guard(gGlobalValues.GetLock());
    gGlobalValues.GetMapLocked().clear();
    return 0;
}
