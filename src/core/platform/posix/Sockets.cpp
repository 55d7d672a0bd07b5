/*
 * Opens sockets close-on-exec, so that programs started later do not inherit them.
 */
#include "platform/Sockets.h"

#include <sys/socket.h>

curl_socket_t OpenPrivateSocket(const curl_sockaddr& address) {
    return ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}
