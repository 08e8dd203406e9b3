// os_sockets: the socket half of the os contract over Winsock 2. A socket's number is its
// SOCKET, made not inheritable so programs this one starts never hold it; Winsock raises no
// signal on a send to a closed peer. Winsock is started once per process, by whichever of
// os_sockets_start and os_resolve comes first (a look-up may run on its own thread).
#include "os.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

namespace {

SOCKET osHandle(OS_SOCKET sock) {
    return static_cast<SOCKET>(sock);
}

sockaddr_in osSockaddr(const OS_ADDRESS *address) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    std::memcpy(&addr.sin_addr, address->ipv4, sizeof address->ipv4);
    addr.sin_port = htons(static_cast<unsigned short>(address->port));
    return addr;
}

bool osWouldBlock(int err) {
    return err == WSAEWOULDBLOCK || err == WSAEINTR || err == WSAEINPROGRESS;
}

// The process's one WSAStartup; it stays for the process's life, as sockets may be open
// until the end.
int osStartOnce() {
    static std::once_flag once;
    static int result = -1;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
    });
    return result;
}

}  // namespace

int os_sockets_start() {
    return osStartOnce();
}

bool os_resolve(const char *host, int port, bool numeric_only, OS_ADDRESS *address) {
    if (osStartOnce() != 0)
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in);
    if (ok) {
        sockaddr_in addr;
        std::memcpy(&addr, found->ai_addr, sizeof addr);
        std::memcpy(address->ipv4, &addr.sin_addr, sizeof address->ipv4);
        address->port = port;
    }
    freeaddrinfo(found);
    return ok;
}

OS_SOCKET os_socket_open(bool background) {
    if (osStartOnce() != 0)
        return OS_SOCKET_NONE;
    SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        // A system without the flag: the handle is made not inheritable after.
        s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s == INVALID_SOCKET)
            return OS_SOCKET_NONE;
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    OS_SOCKET sock = static_cast<OS_SOCKET>(s);
    if (background && os_socket_set_non_blocking(sock) != 0) {
        closesocket(s);
        return OS_SOCKET_NONE;
    }
    return sock;
}

void os_socket_close(OS_SOCKET sock) {
    if (sock != OS_SOCKET_NONE)
        closesocket(osHandle(sock));
}

// On a non-blocking socket the connect is begun (WSAEWOULDBLOCK), which counts as success.
int os_socket_connect(OS_SOCKET sock, const OS_ADDRESS *address) {
    sockaddr_in addr = osSockaddr(address);
    if (connect(osHandle(sock), reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return 0;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

// Writable, no pending error, and a peer. A refused connect shows in the except set, with
// its error in SO_ERROR.
bool os_socket_connected(OS_SOCKET sock) {
    SOCKET s = osHandle(sock);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval none = {0, 0};
    if (select(0, nullptr, &writable, &failed, &none) <= 0 || FD_ISSET(s, &failed) || !FD_ISSET(s, &writable))
        return false;
    int err = 0;
    int err_len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &err_len) != 0 || err != 0)
        return false;
    sockaddr_in peer;
    int peer_len = sizeof peer;
    return getpeername(s, reinterpret_cast<sockaddr *>(&peer), &peer_len) == 0;
}

int os_socket_set_non_blocking(OS_SOCKET sock) {
    u_long on = 1;
    return ioctlsocket(osHandle(sock), FIONBIO, &on) == 0 ? 0 : -1;
}

int os_socket_recv(OS_SOCKET sock, char *buffer, int len, bool peek, bool *would_block) {
    int got = recv(osHandle(sock), buffer, len, peek ? MSG_PEEK : 0);
    *would_block = got == SOCKET_ERROR && osWouldBlock(WSAGetLastError());
    return got == SOCKET_ERROR ? -1 : got;
}

int os_socket_send(OS_SOCKET sock, const void *buffer, int len) {
    int sent = send(osHandle(sock), static_cast<const char *>(buffer), len, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}
