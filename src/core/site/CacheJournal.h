#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The download cache's record of its entries in the order of their use, kept in the cache
// folder beside them, so that a process learns the entries' sizes and ages from one file
// instead of a stat per entry. Every use of an entry (stored, or served) appends a line
// "<key> <size>", every eviction "<key> -"; a later line of a key replaces the earlier
// ones. A line that a killed process never wrote, or that another process's rewrite
// dropped, leaves the journal short of the folder: the cache compares the two after a
// killed run.
namespace cachejournal {

constexpr char kFileName[] = "index";

// An entry's name: the hexadecimal hash of its address.
bool IsKey(const std::string& name);

// The size that a line of an eviction gives.
constexpr uint64_t kRemoved = UINT64_MAX;

// Calls `line` for every well-formed line, oldest first, and counts all lines in `lines`;
// false when the file cannot be read (missing among others) or when `stop`, asked as it
// goes, ended the reading early.
bool Read(const std::string& path,
          const std::function<void(std::string_view key, uint64_t size)>& line, size_t& lines,
          const std::function<bool()>& stop = {});

// Adds one line to `text`, for Append or Replace; kRemoved for an eviction.
void AddLine(std::string& text, std::string_view key, uint64_t size);

// Appends lines made by AddLine in one write; false when the file cannot be written.
bool Append(const std::string& path, const std::string& text);

// Replaces the whole file by `text` (through a temporary file).
bool Replace(const std::string& path, const std::string& text);

}  // namespace cachejournal
