/*
 * Reads and writes a text journal of cache keys and sizes. Read loads the whole file, splits it at
 * newlines and hands the lines that ParseLine accepts to the callback in file order. AddLine
 * builds the same format in memory, and Append or Replace puts that text on disk.
 */
#include "site/CacheJournal.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"

namespace cachejournal {

namespace {

constexpr size_t kKeyLength = crypto_generichash_BYTES * 2;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// "<key> <size>"; anything else (a line cut by a killed writer among others) is skipped.
bool ParseLine(const char* begin, const char* end, std::string_view& key, uint64_t& size) {
    // Two characters beyond the key are the space and at least one digit or "-", so an empty size
    // never parses as 0.
    if (end - begin < static_cast<long>(kKeyLength) + 2 || begin[kKeyLength] != ' ') return false;
    if (!std::all_of(begin, begin + kKeyLength, IsHexDigit)) return false;
    const char* digits = begin + kKeyLength + 1;
    if (end - digits == 1 && *digits == '-') {
        key = std::string_view(begin, kKeyLength);
        size = kRemoved;
        return true;
    }
    // Nineteen digits reach at most 9999999999999999999, below 2^64, so the sum below can neither
    // overflow nor equal kRemoved.
    if (end - digits > 19) return false;  // beyond any file size
    uint64_t value = 0;
    for (const char* p = digits; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    key = std::string_view(begin, kKeyLength);
    size = value;
    return true;
}

}  // namespace

bool IsKey(const std::string& name) {
    return name.size() == kKeyLength && std::all_of(name.begin(), name.end(), IsHexDigit);
}

bool Read(const std::string& path,
          const std::function<void(std::string_view key, uint64_t size)>& line, size_t& lines,
          const std::function<bool()>& stop) {
    lines = 0;
    Stream stream(fileops::OpenStream(path, "rb"));
    if (!stream) return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), stream.get())) > 0) {
        if (stop && stop()) return false;
        text.append(buffer, n);
    }
    if (std::ferror(stream.get())) return false;
    std::string_view key;
    uint64_t size = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without its newline ends with the text; `start` then lands past the end and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        // Malformed lines count too, since they also take up room in the file.
        if (++lines % 1024 == 0 && stop && stop()) return false;
        // The key is a view into `text`: the callback must copy what it keeps.
        if (ParseLine(text.data() + start, text.data() + end, key, size)) line(key, size);
        start = end + 1;
    }
    return true;
}

void AddLine(std::string& text, std::string_view key, uint64_t size) {
    text += key;
    text += ' ';
    text += size == kRemoved ? std::string("-") : std::to_string(size);
    text += '\n';
}

bool Append(const std::string& path, const std::string& text) {
    // One write of the whole text in append mode: lines of several processes interleave
    // whole, never inside a line.
    Stream stream(fileops::OpenStream(path, "ab"));
    if (!stream) return false;
    // One byte more than the text, so that it fits whole and the size is never zero.
    std::vector<char> buffer(text.size() + 1);
    std::setvbuf(stream.get(), buffer.data(), _IOFBF, buffer.size());
    const bool written = std::fwrite(text.data(), 1, text.size(), stream.get()) == text.size();
    // The close flushes the buffer, so its result counts as well. It stands first so that a short
    // fwrite still closes the stream, and before the return because `buffer` is destroyed ahead of
    // `stream`.
    return std::fclose(stream.release()) == 0 && written;
}

bool Replace(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
}

}  // namespace cachejournal
