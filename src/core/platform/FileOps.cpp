/*
 * Reads small files whole under a size limit and copies between descriptors, on top of the
 * system's own open, read and write functions. The size found at opening only refuses early and
 * sizes the buffer; the read loop has the last word.
 */
#include "platform/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fileops {

bool ReadSmallRegularFile(const std::string& path, uint64_t maxBytes, std::string& text,
                          std::string& why) {
    text.clear();
    why.clear();
    bool regular = true;
    uint64_t size = 0;
    const int fd = OpenRegularForReading(path, regular, size);
    if (fd < 0) {
        if (!regular)
            why = "not a regular file";
        else if (!IsMissing(path))
            why = std::strerror(errno);
        return false;
    }
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    if (size > maxBytes) {
        Close(fd);
        why = tooLarge;
        return false;
    }
    // The size may change while it is read: the limit holds for what is read, too.
    text.resize(static_cast<size_t>(size));
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > maxBytes) break;
            // One byte beyond the limit is room enough to notice a file that has grown. With
            // maxBytes 10 and a 10-byte file the buffer becomes 11: a read of 0 ends within the
            // limit, a read of 1 makes `got` 11 and is refused.
            text.resize(std::min<uint64_t>(maxBytes + 1, got + 4096));
        }
        const long long n = Read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            why = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    Close(fd);
    text.resize(got);
    if (why.empty() && got > maxBytes) why = tooLarge;
    if (!why.empty()) {
        text.clear();
        return false;
    }
    return true;
}

long long CopyThroughBuffer(int from, int to, long long copied) {
    char buffer[65536];
    for (;;) {
        const long long n = Read(from, buffer, sizeof(buffer));
        if (n < 0) return -1;
        if (n == 0) return copied;
        // A failure gives -1 even when earlier rounds have already written to the target.
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return -1;
        copied += n;
    }
}

}  // namespace fileops
