#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ProgramFiles.h"

// A fresh temporary folder per test, removed afterwards. The program's files of a test lie
// in it (SandboxFiles), so the settings file, the history, the export file and the cache of
// a test never touch the build tree.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sandbox folder, ending with "/". Names are written with "/" on every system, as
    // the program writes the names it makes.
    std::string Dir() const { return m_dir.generic_string() + "/"; }
    std::string Path(const std::string& name) const { return Dir() + name; }
    // The portable program's files in the sandbox folder.
    ProgramFiles SandboxFiles() const { return PortableFiles(Dir()); }

private:
    std::filesystem::path m_dir;
};

// Polls `predicate` until it holds or `timeout` passes; true when it held.
bool WaitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
