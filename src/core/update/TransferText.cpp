#include "update/TransferText.h"

#include <map>
#include <vector>

namespace {

const std::map<int, const char*>& Table() {
    static const std::map<int, const char*> table = {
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
        {IDS_RETRIEVING_FILE, "Retrieving the file"},
    };
    return table;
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

std::string DisplayNameOf(const std::string& object) {
    size_t cut = object.rfind('/');
    if (cut == std::string::npos) cut = object.rfind('\\');
    if (cut == std::string::npos || object.size() < 2) return object;
    return object.substr(cut + 1);
}
