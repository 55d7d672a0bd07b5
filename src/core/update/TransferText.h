#pragma once

#include <string>

// The status and failure codes of the file transfer behind the download dialog, by their
// numbers as the dialog's string table holds them; the front end words each one, with its
// value. The dialog's other texts (its lines, sizes, times and rates) are the window's too.

enum TransferTextId : int {
    IDS_CONNECTED = 28419,          // connected to the address
    IDS_RESOLVING_NAME = 28420,     // looking up the host
    IDS_RESOLVED_NAME = 28421,      // the host's address
    IDS_CONNECTING = 28422,         // connecting to the address
    IDS_REDIRECTING = 28423,        // the address a redirect points to
    IDS_GETTING_FILE_INFO = 28424,  // an answer of 200 came
    IDS_ERROR_ROOT = 28432,         // root handle or status callback failed: error number
    IDS_ERROR_CONNECT = 28433,      // connection, request or sending failed: error number
    IDS_ERROR_NO_RESPONSE = 28434,  // status code unreadable
    IDS_ERROR_BAD_STATUS = 28435,   // status other than 200, 401, 407
    IDS_ERROR_TRANSFER = 28436,     // reading or writing failed: error number
    IDS_RETRIEVING_FILE = 28438,    // the body is being taken
};

// A status or failure of the transfer: its code and the value that goes into its text (a
// host, an address, an error number); empty for a code whose text has none.
struct TransferMessage {
    TransferTextId id = IDS_ERROR_ROOT;
    std::string value;

    bool operator==(const TransferMessage& other) const {
        return id == other.id && value == other.value;
    }
};

// The file name shown to the user for an object (path and query): the part after the last
// "/" (or, without one, the last "\\"); the whole object when neither is found or the
// object is shorter than 2 characters.
std::string DisplayNameOf(const std::string& object);
