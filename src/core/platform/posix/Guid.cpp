#include "platform/Guid.h"

#include <uuid/uuid.h>

std::string NewGuid() {
    uuid_t id;
    // Random, not time-based: names must not collide across runs or machines.
    uuid_generate_random(id);
    if (uuid_is_null(id)) return {};
    char buf[37];
    uuid_unparse_lower(id, buf);
    return std::string(buf, 36);
}
