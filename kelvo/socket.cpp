// socket: TCP client connections over IPv4 and the pending-connect list (kelvo->connect_list).
// A background connect is checked 3000 ms after it began, from kl_loop, and reported through
// its callback: 0 with the socket only when the connection really was established, else -1
// with null and the socket released. Sockets are non-blocking once connected; sends never
// raise SIGPIPE (a closed peer gives -1 instead). Main thread only.
#include "socket.h"

#include "hov.h"
#include "kelvo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int socketNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The first IPv4 address of host with port, or false when there is none to connect to.
bool socketAddress(const char *host, int port, sockaddr_in *addr) {
    if (!host || port < 1 || port > 65535)
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in);
    if (ok) {
        std::memcpy(addr, found->ai_addr, sizeof(sockaddr_in));
        addr->sin_port = htons(static_cast<unsigned short>(port));
    }
    freeaddrinfo(found);
    return ok;
}

bool socketWouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// Whether the non-blocking connect on fd has completed and succeeded: writable, no pending
// error, and a peer. The last test catches a connect refused at once, whose error was
// already given to connect() and is no longer pending.
bool socketConnected(int fd) {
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

void socketLogConnected() {
    FILE *log = std::fopen("socket_error.txt", "a");
    if (!log)
        return;
    std::fputs("Apparently, the connect has happenedi\n", log);
    std::fclose(log);
}

// More than the wait has passed since the connect began. The signed difference stays right
// across the tick wrap and for a connect begun after now was read (inside a callback).
bool socketDue(const SOCKET_STRUCT *sock, unsigned int now) {
    return static_cast<int>(now - sock->retarded_wait) > static_cast<int>(SOCKET_CONNECT_WAIT_MS);
}

void socketRelease(SOCKET_STRUCT *sock) {
    close(sock->socket);
    std::free(sock);
}

// Reports one due entry (already unlinked) and frees it.
void socketReport(SOCKET_LIST *entry) {
    SOCKET_STRUCT *sock = entry->socket;
    SOCKET_CONNECT_CALLBACK callback = entry->callback;
    void *data = entry->data;
    std::free(entry);
    if (socketConnected(sock->socket)) {
        socketLogConnected();
        if (callback)
            callback(0, data, sock);
        return;
    }
    socketRelease(sock);
    if (callback)
        callback(-1, data, nullptr);
}

}  // namespace

int socketInit() {
    // Berkeley sockets need no start-up here.
    kelvo->connect_list = nullptr;
    return 0;
}

SOCKET_STRUCT *socketConnect(const char *host, int port, SOCKET_CONNECT_CALLBACK callback, void *data) {
    auto *sock = static_cast<SOCKET_STRUCT *>(std::malloc(sizeof(SOCKET_STRUCT)));
    if (!sock) {
        std::fprintf(stderr, "ridIdoda: Error: Unable to malloc(%i)\n", static_cast<int>(sizeof(SOCKET_STRUCT)));
        return nullptr;
    }
    sock->socket = socket(AF_INET, SOCK_STREAM, 0);
    if (sock->socket < 0) {
        std::free(sock);
        return nullptr;
    }
    sockaddr_in addr;
    if (!socketAddress(host, port, &addr)) {
        if (callback)
            callback(-1, data, nullptr);
        socketRelease(sock);
        return nullptr;
    }
    if (callback)
        socketNonBlocking(sock->socket);
    int result = connect(sock->socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    if (!callback) {
        if (result != 0) {
            socketRelease(sock);
            std::fprintf(stderr, "ridIdoda: Unable to connect to host %s\n", host);
            return nullptr;
        }
        socketNonBlocking(sock->socket);
        return sock;
    }
    // A background connect that failed at once is left to the check at the due time, so it
    // is reported on the same schedule as every other.
    sock->retarded_wait = hov_ticks();
    socketListAdd(sock, callback, data);
    return sock;
}

int socketRecv(SOCKET_STRUCT *sock, char *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    ssize_t got = recv(sock->socket, buff, static_cast<size_t>(len), 0);
    if (got >= 0)
        return static_cast<int>(got);
    if (socketWouldBlock(errno))
        return 0;
    std::fprintf(stderr, "Socket error; connection died\n");
    socketClose(sock);
    return -1;
}

int socketRecvTry(SOCKET_STRUCT *sock, char *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    ssize_t waiting = recv(sock->socket, buff, static_cast<size_t>(len), MSG_PEEK);
    if (waiting < 0)
        return socketWouldBlock(errno) ? 0 : -1;
    if (waiting < len)
        return 0;
    ssize_t got = recv(sock->socket, buff, static_cast<size_t>(len), 0);
    return got == len ? len : -1;
}

int socketSend(SOCKET_STRUCT *sock, void *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    return static_cast<int>(send(sock->socket, buff, static_cast<size_t>(len), MSG_NOSIGNAL));
}

void *socketClose(SOCKET_STRUCT *sock) {
    if (!sock)
        return nullptr;
    socketLoopDisconnect(sock);
    socketRelease(sock);
    return nullptr;
}

void socketListAdd(SOCKET_STRUCT *sock, SOCKET_CONNECT_CALLBACK callback, void *data) {
    auto *entry = static_cast<SOCKET_LIST *>(std::malloc(sizeof(SOCKET_LIST)));
    if (!entry)
        return;
    entry->socket = sock;
    entry->callback = callback;
    entry->data = data;
    entry->next = kelvo->connect_list;
    kelvo->connect_list = entry;
}

void socketConnectLoop() {
    unsigned int now = hov_ticks();
    SOCKET_LIST **link = &kelvo->connect_list;
    while (*link) {
        SOCKET_LIST *entry = *link;
        if (!socketDue(entry->socket, now)) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        socketReport(entry);
        // The callback may have closed or opened connections: walk again from the head.
        // Reported entries are gone and new ones are young, so this ends.
        link = &kelvo->connect_list;
    }
}

void socketLoopDisconnect(SOCKET_STRUCT *sock) {
    for (SOCKET_LIST **link = &kelvo->connect_list; *link; link = &(*link)->next) {
        if ((*link)->socket == sock) {
            SOCKET_LIST *entry = *link;
            *link = entry->next;
            std::free(entry);
            return;
        }
    }
}
