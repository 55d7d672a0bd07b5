#include "platform/Guid.h"

#include <rpc.h>
#include <windows.h>

#include <cstdio>

std::string NewGuid() {
    // Version 4: random, so that names do not collide across runs or machines.
    UUID id{};
    if (UuidCreate(&id) != RPC_S_OK) return {};
    char buf[37];
    std::snprintf(buf, sizeof(buf), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return std::string(buf, 36);
}
