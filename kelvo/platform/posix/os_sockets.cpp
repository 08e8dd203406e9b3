// os_sockets: the socket half of the os contract over Berkeley sockets. A socket's number is
// its descriptor, opened close-on-exec; sends pass MSG_NOSIGNAL, so a closed peer is a -1
// and never a SIGPIPE. Names are looked up with getaddrinfo, which may run on any thread.
#include "os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int osDescriptor(OS_SOCKET sock) {
    return static_cast<int>(sock);
}

sockaddr_in osSockaddr(const OS_ADDRESS *address) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    std::memcpy(&addr.sin_addr, address->ipv4, sizeof address->ipv4);
    addr.sin_port = htons(static_cast<unsigned short>(address->port));
    return addr;
}

bool osWouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

// Berkeley sockets need no start-up.
int os_sockets_start() {
    return 0;
}

bool os_resolve(const char *host, int port, bool numeric_only, OS_ADDRESS *address) {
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
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (background ? SOCK_NONBLOCK : 0), 0);
    return fd < 0 ? OS_SOCKET_NONE : fd;
}

void os_socket_close(OS_SOCKET sock) {
    if (sock != OS_SOCKET_NONE)
        close(osDescriptor(sock));
}

int os_socket_connect(OS_SOCKET sock, const OS_ADDRESS *address) {
    sockaddr_in addr = osSockaddr(address);
    return connect(osDescriptor(sock), reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 ? 0 : -1;
}

// Writable, no pending error, and a peer. The last test catches a connect refused at once,
// whose error was already given to connect() and is no longer pending.
bool os_socket_connected(OS_SOCKET sock) {
    int fd = osDescriptor(sock);
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT))
        return false;
    int err = 0;
    socklen_t err_len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0 || err != 0)
        return false;
    sockaddr_in peer;
    socklen_t peer_len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_len) == 0;
}

int os_socket_set_non_blocking(OS_SOCKET sock) {
    int fd = osDescriptor(sock);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int os_socket_recv(OS_SOCKET sock, char *buffer, int len, bool peek, bool *would_block) {
    ssize_t got = recv(osDescriptor(sock), buffer, static_cast<size_t>(len), peek ? MSG_PEEK : 0);
    *would_block = got < 0 && osWouldBlock(errno);
    return got < 0 ? -1 : static_cast<int>(got);
}

int os_socket_send(OS_SOCKET sock, const void *buffer, int len) {
    return static_cast<int>(send(osDescriptor(sock), buffer, static_cast<size_t>(len), MSG_NOSIGNAL));
}
