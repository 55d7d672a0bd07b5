#include "platform/FileOps.h"

namespace fileops {

long long CopyThroughBuffer(int from, int to, long long copied) {
    char buffer[65536];
    for (;;) {
        const long long n = Read(from, buffer, sizeof(buffer));
        if (n < 0) return -1;
        if (n == 0) return copied;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return -1;
        copied += n;
    }
}

}  // namespace fileops
