#pragma once

#include <curl/curl.h>

#include <string>

// The sockets that libcurl's open-socket hook makes, one file per system (posix/,
// windows/).

// A socket for `address` that programs started later do not inherit; CURL_SOCKET_BAD
// when the system refuses one.
curl_socket_t OpenPrivateSocket(const curl_sockaddr& address);

// The numeric form of the IPv4 or IPv6 address in `address`; empty for any other kind.
std::string AddressText(const curl_sockaddr& address);
