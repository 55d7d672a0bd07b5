#pragma once

#include <json/json.h>

#include <string>

#include "SiteSim.h"

// The simulator's control line: a program that cannot link the simulator (the Windows
// tests under Wine) drives one in another process with one JSON object per line each way.
// Texts travel base64-coded, since names and bodies may be any bytes, valid UTF-8 or not.
namespace simwire {

Json::Value Bytes(const std::string& bytes);
std::string FromBytes(const Json::Value& value);

Json::Value FromAccount(const SimAccount& account);
SimAccount ToAccount(const Json::Value& value);

Json::Value FromFault(const SimTargetFault& fault);
SimTargetFault ToFault(const Json::Value& value);

// One line without its end; empty for a value that could not be written.
std::string Line(const Json::Value& value);
// False for a line that is no JSON object.
bool Parse(const std::string& line, Json::Value& value);

}  // namespace simwire
