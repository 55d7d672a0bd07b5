#include "platform/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

curl_socket_t OpenPrivateSocket(const curl_sockaddr& address) {
    // Overlapped, as the plain socket() call makes them: libcurl waits on it with select().
    return WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}
