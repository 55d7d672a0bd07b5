/*
 * Gives each test a randomly named temporary folder and supplies the polling and whole-file
 * helpers that tests share.
 */
#include "support/Sandbox.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/Utf8Path.h"

void SandboxTest::SetUp() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    do {
        m_dir = base / ("veyka-test-" + std::to_string(rd()));
    } while (std::filesystem::exists(m_dir));
    std::filesystem::create_directories(m_dir);
}

void SandboxTest::TearDown() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(m_dir, ec);
}

bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate comes before the clock, so it is tried at least once even with a timeout of
    // zero.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out << content;
}
