/*
 * Cuts an object after its last separator: "/a/b.exe" gives "b.exe", "/a/" an empty name.
 */
#include "update/TransferText.h"

std::string DisplayNameOf(const std::string& object) {
    size_t cut = object.rfind('/');
    if (cut == std::string::npos) cut = object.rfind('\\');
    if (cut == std::string::npos || object.size() < 2) return object;
    return object.substr(cut + 1);
}
