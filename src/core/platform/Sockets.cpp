/*
 * Turns the address in libcurl's socket structure into numeric text, reading it by the layout that
 * its family names.
 */
#include "platform/Sockets.h"

// The one difference between the systems here is where inet_ntop is declared.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

std::string AddressText(const curl_sockaddr& address) {
    // Sized for the longest IPv6 text, which leaves room for IPv4 too.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address.addr)->sin_addr, text,
                  sizeof text);
    } else if (address.family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address.addr)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}
