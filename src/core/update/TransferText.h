#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The texts of the file download dialog, loaded by their numbers as the dialog's string
// table holds them, and the formatting of sizes, times and rates that its progress lines
// show. Free of any window so that the texts can be checked on their own.

enum TransferTextId : int {
    IDS_FILE_FROM_SERVER = 28418,      // "%1 from %2"
    IDS_CONNECTED = 28419,             // "Connected to %1"
    IDS_RESOLVING_NAME = 28420,        // "Resolving name: %1"
    IDS_RESOLVED_NAME = 28421,         // "Resolved name to %1"
    IDS_CONNECTING = 28422,            // "Connecting to %1"
    IDS_REDIRECTING = 28423,           // "Redirecting to %1"
    IDS_GETTING_FILE_INFO = 28424,     // "Getting file information"
    IDS_ERROR_ROOT = 28432,            // root handle or status callback failed
    IDS_ERROR_CONNECT = 28433,         // connection, request or sending failed
    IDS_ERROR_NO_RESPONSE = 28434,     // status code unreadable
    IDS_ERROR_BAD_STATUS = 28435,      // status other than 200, 401, 407
    IDS_ERROR_TRANSFER = 28436,        // reading or writing failed
    IDS_PERCENT_COMPLETED = 28437,     // "%1% of %2 Completed"
    IDS_RETRIEVING_FILE = 28438,       // "Retrieving the file"
    IDS_AMOUNT_OF_TOTAL = 28439,       // "%1 of %2"
    IDS_SECONDS = 28440,               // "%1 sec"
    IDS_MINUTES = 28441,               // "%1 min"
    IDS_MINUTES_SECONDS = 28448,       // "%1 min %2 sec"
    IDS_BYTES = 28449,                 // "%1 Bytes"
    IDS_KILOBYTES = 28451,             // "%1 KB"
    IDS_MEGABYTES = 28453,             // "%1 MB"
    IDS_TIME_LEFT_COPIED = 28455,      // "%1 (%2 copied)"
    IDS_BYTES_PER_SECOND = 28456,      // "%1 Bytes/Sec"
    IDS_KILOBYTES_PER_SECOND = 28457,  // "%1 KB/Sec"
    IDS_OVERWRITE_QUESTION = 28464,  // "The file '%1' already exists.\nDo you want to replace it?"
    IDS_ERROR_OPEN_FILE = 28465,     // the target file cannot be created
    IDS_ABORTING = 28466,            // "Aborting transfer"
};

// The text of a string id; empty for an unknown id.
std::string LoadTransferText(int id);

// The string formatting of the dialog's texts: %1 to %9 are replaced by the arguments
// (an argument that was not given becomes empty); every other character, a lone % too,
// is copied.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);
std::string FormatText(int id, std::initializer_list<std::string> args);

// "1023 Bytes", "1.0 KB", "1.00 MB".
std::string FormatSize(uint64_t bytes);
// "59 sec", "1 min", "1 min 1 sec".
std::string FormatTimeLeft(uint64_t seconds);
// A rate in bytes per millisecond, shown per second: "512 Bytes/Sec", "2.50 KB/Sec",
// "12 KB/Sec".
std::string FormatRate(double bytesPerMs);
// The file name shown to the user for an object (path and query): the part after the last
// "/" (or, without one, the last "\\"); the whole object when neither is found or the
// object is shorter than 2 characters.
std::string DisplayNameOf(const std::string& object);
