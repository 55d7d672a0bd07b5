#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The status and failure texts of the file transfer behind the download dialog, by their
// numbers as the dialog's string table holds them. The dialog's own texts (its lines,
// sizes, times and rates) are the window's.

enum TransferTextId : int {
    IDS_CONNECTED = 28419,          // "Connected to %1"
    IDS_RESOLVING_NAME = 28420,     // "Resolving name: %1"
    IDS_RESOLVED_NAME = 28421,      // "Resolved name to %1"
    IDS_CONNECTING = 28422,         // "Connecting to %1"
    IDS_REDIRECTING = 28423,        // "Redirecting to %1"
    IDS_GETTING_FILE_INFO = 28424,  // "Getting file information"
    IDS_ERROR_ROOT = 28432,         // root handle or status callback failed
    IDS_ERROR_CONNECT = 28433,      // connection, request or sending failed
    IDS_ERROR_NO_RESPONSE = 28434,  // status code unreadable
    IDS_ERROR_BAD_STATUS = 28435,   // status other than 200, 401, 407
    IDS_ERROR_TRANSFER = 28436,     // reading or writing failed
    IDS_RETRIEVING_FILE = 28438,    // "Retrieving the file"
};

// The text of a string id; empty for an unknown id.
std::string LoadTransferText(int id);

// The string formatting of the dialog's texts: %1 to %9 are replaced by the arguments
// (an argument that was not given becomes empty); every other character, a lone % too,
// is copied.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);
std::string FormatText(int id, std::initializer_list<std::string> args);

// The file name shown to the user for an object (path and query): the part after the last
// "/" (or, without one, the last "\\"); the whole object when neither is found or the
// object is shorter than 2 characters.
std::string DisplayNameOf(const std::string& object);
