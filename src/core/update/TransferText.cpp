#include "update/TransferText.h"

#include <charconv>
#include <map>
#include <vector>

namespace {

const std::map<int, const char*>& Table() {
    static const std::map<int, const char*> table = {
        {IDS_FILE_FROM_SERVER, "%1 from %2"},
        {IDS_CONNECTED, "Connected to %1"},
        {IDS_RESOLVING_NAME, "Resolving name: %1"},
        {IDS_RESOLVED_NAME, "Resolved name to %1"},
        {IDS_CONNECTING, "Connecting to %1"},
        {IDS_REDIRECTING, "Redirecting to %1"},
        {IDS_GETTING_FILE_INFO, "Getting file information"},
        {IDS_ERROR_ROOT, "An error occurred while attempting to download the file, Error:%1"},
        {IDS_ERROR_CONNECT, "An error occurred connecting to the server, Error:%1"},
        {IDS_ERROR_NO_RESPONSE, "Failed to receive a valid response from the server"},
        {IDS_ERROR_BAD_STATUS, "Failed to receive a valid HTTP response from the server"},
        {IDS_ERROR_TRANSFER, "An error occurred while downloading the file, Error:%1"},
        {IDS_PERCENT_COMPLETED, "%1% of %2 Completed"},
        {IDS_RETRIEVING_FILE, "Retrieving the file"},
        {IDS_AMOUNT_OF_TOTAL, "%1 of %2"},
        {IDS_SECONDS, "%1 sec"},
        {IDS_MINUTES, "%1 min"},
        {IDS_MINUTES_SECONDS, "%1 min %2 sec"},
        {IDS_BYTES, "%1 Bytes"},
        {IDS_KILOBYTES, "%1 KB"},
        {IDS_MEGABYTES, "%1 MB"},
        {IDS_TIME_LEFT_COPIED, "%1 (%2 copied)"},
        {IDS_BYTES_PER_SECOND, "%1 Bytes/Sec"},
        {IDS_KILOBYTES_PER_SECOND, "%1 KB/Sec"},
        {IDS_OVERWRITE_QUESTION, "The file '%1' already exists.\nDo you want to replace it?"},
        {IDS_ERROR_OPEN_FILE, "An error occured while opening the file to be downloaded, Error:%1"},
        {IDS_ABORTING, "Aborting transfer"},
    };
    return table;
}

// Fixed-point text with a dot whatever the process's locale: the Qt front end switches
// the C library to the user's locale, which may use a decimal comma.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string LoadTransferText(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : std::string(it->second);
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
    const std::vector<std::string> values(args);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
            if (index < values.size()) out += values[index];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatText(int id, std::initializer_list<std::string> args) {
    return FormatText(LoadTransferText(id), args);
}

std::string FormatSize(uint64_t bytes) {
    if (bytes < 1024) return FormatText(IDS_BYTES, {std::to_string(bytes)});
    if (bytes < 1048576)
        return FormatText(IDS_KILOBYTES, {Fixed(static_cast<double>(bytes) / 1024.0, 1)});
    return FormatText(IDS_MEGABYTES, {Fixed(static_cast<double>(bytes) / 1048576.0, 2)});
}

std::string FormatTimeLeft(uint64_t seconds) {
    if (seconds < 60) return FormatText(IDS_SECONDS, {std::to_string(seconds)});
    const uint64_t minutes = seconds / 60, rest = seconds % 60;
    if (rest != 0)
        return FormatText(IDS_MINUTES_SECONDS, {std::to_string(minutes), std::to_string(rest)});
    return FormatText(IDS_MINUTES, {std::to_string(minutes)});
}

std::string FormatRate(double bytesPerMs) {
    if (bytesPerMs < 1) return FormatText(IDS_BYTES_PER_SECOND, {Fixed(bytesPerMs * 1024, 0)});
    if (bytesPerMs < 10) return FormatText(IDS_KILOBYTES_PER_SECOND, {Fixed(bytesPerMs, 2)});
    return FormatText(IDS_KILOBYTES_PER_SECOND, {Fixed(bytesPerMs, 0)});
}

std::string DisplayNameOf(const std::string& object) {
    size_t cut = object.rfind('/');
    if (cut == std::string::npos) cut = object.rfind('\\');
    if (cut == std::string::npos || object.size() < 2) return object;
    return object.substr(cut + 1);
}
