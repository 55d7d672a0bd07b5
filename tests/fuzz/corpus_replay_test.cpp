// Replays the stored fuzz corpus (every input that fuzzing kept, and the findings that were
// fixed) through the targets' property checks, in every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FuzzTargets.h"

namespace fs = std::filesystem;

TEST(FuzzCorpusReplay, EveryStoredInputKeepsItsProperties) {
    size_t inputs = 0;
    for (size_t t = 0; t < kFuzzTargetCount; ++t) {
        const fs::path dir = fs::path(VEYKA_FUZZ_CORPUS) / kFuzzTargets[t].name;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            const std::string input = bytes.str();
            SCOPED_TRACE(entry.path().string());
            // A broken property aborts the process with its message.
            EXPECT_EQ(
                kFuzzTargets[t].run(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
                0);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}
