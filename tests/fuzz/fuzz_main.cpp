// The libFuzzer entry of one target; VEYKA_FUZZ_FUNCTION names it (see CMakeLists.txt).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VEYKA_FUZZ_FUNCTION(data, size);
}
