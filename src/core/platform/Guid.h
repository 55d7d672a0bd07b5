#pragma once

#include <string>

// A new random GUID in its lower-case text form ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
// empty when the system could not make one.
std::string NewGuid();
