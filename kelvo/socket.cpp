// socket: TCP client connections over IPv4 and the pending-connect list (kelvo->connect_list).
// A background connect is checked 3000 ms after it began, from kl_loop, and reported through
// its callback: 0 with the socket only when the connection really was established, else -1
// with null and the socket released. A host given by name is looked up on a thread of its
// own; the frame that finds the look-up ended starts the connect (its 3000 ms begin then) or
// reports -1. Sockets are non-blocking once connected, closed in programs this one starts,
// and sends never raise SIGPIPE (a closed peer gives -1 instead). Everything but the look-up
// itself runs on the main thread.
#include "socket.h"

#include "hov.h"
#include "kelvo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>

enum SOCKET_LOOKUP_STATE { SOCKET_LOOKUP_RUNNING, SOCKET_LOOKUP_FOUND, SOCKET_LOOKUP_FAILED };

// One name look-up. The thread writes `addr` and then `state`, and touches nothing else; the
// record and the thread belong to the main thread, which joins the thread before freeing the
// record. A look-up whose connect was closed is abandoned: it only waits to be joined.
struct SOCKET_LOOKUP {
    std::string host;
    int port = 0;
    sockaddr_in addr{};
    std::atomic<int> state{SOCKET_LOOKUP_RUNNING};
    bool abandoned = false;
    std::thread thread;
    SOCKET_LOOKUP *next = nullptr;  // every look-up not yet freed
};

namespace {

SOCKET_LOOKUP *socket_lookups = nullptr;

int socketNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool socketUsable(const char *host, int port) {
    return host && port >= 1 && port <= 65535;
}

// The first IPv4 address of host with port, or false when there is none to connect to.
// With AI_NUMERICHOST in `flags` only an address written out in digits is taken, at once.
bool socketAddress(const char *host, int port, sockaddr_in *addr, int flags) {
    if (!socketUsable(host, port))
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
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

// Appends to a regular file only: opened without waiting (a FIFO without a reader refuses at
// once instead of holding the frame) and dropped when it is anything else.
void socketLogConnected() {
    int fd = ::open("socket_error.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        static constexpr char line[] = "Apparently, the connect has happenedi\n";
        ssize_t written = ::write(fd, line, sizeof line - 1);
        (void)written;  // a line that cannot be written is skipped, as one that cannot be opened
    }
    ::close(fd);
}

// More than the wait has passed since the connect began. The signed difference stays right
// across the tick wrap and for a connect begun after now was read (inside a callback).
bool socketDue(const SOCKET_STRUCT *sock, unsigned int now) {
    return static_cast<int>(now - sock->retarded_wait) > static_cast<int>(SOCKET_CONNECT_WAIT_MS);
}

SOCKET_STRUCT *socketOpen(bool background) {
    auto *sock = static_cast<SOCKET_STRUCT *>(std::malloc(sizeof(SOCKET_STRUCT)));
    if (!sock) {
        hov_report("ridIdoda: Error: Unable to malloc(%i)\n", static_cast<int>(sizeof(SOCKET_STRUCT)));
        return nullptr;
    }
    sock->retarded_wait = 0;
    sock->socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (background ? SOCK_NONBLOCK : 0), 0);
    if (sock->socket < 0) {
        std::free(sock);
        return nullptr;
    }
    return sock;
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

// ---- name look-ups ----------------------------------------------------------------------

void socketLookupRun(SOCKET_LOOKUP *lookup) {
    sockaddr_in addr{};
    bool found = socketAddress(lookup->host.c_str(), lookup->port, &addr, 0);
    lookup->addr = addr;
    lookup->state.store(found ? SOCKET_LOOKUP_FOUND : SOCKET_LOOKUP_FAILED, std::memory_order_release);
}

SOCKET_LOOKUP *socketLookupStart(const char *host, int port) {
    auto *lookup = new (std::nothrow) SOCKET_LOOKUP;
    if (!lookup)
        return nullptr;
    try {
        lookup->host = host;
        lookup->port = port;
        lookup->thread = std::thread(socketLookupRun, lookup);
    } catch (const std::exception &) {
        delete lookup;
        return nullptr;
    }
    lookup->next = socket_lookups;
    socket_lookups = lookup;
    return lookup;
}

bool socketLookupEnded(const SOCKET_LOOKUP *lookup) {
    return lookup->state.load(std::memory_order_acquire) != SOCKET_LOOKUP_RUNNING;
}

// Joins an ended (or waited-for) look-up and frees it.
void socketLookupFree(SOCKET_LOOKUP *lookup) {
    for (SOCKET_LOOKUP **link = &socket_lookups; *link; link = &(*link)->next) {
        if (*link == lookup) {
            *link = lookup->next;
            break;
        }
    }
    if (lookup->thread.joinable())
        lookup->thread.join();
    delete lookup;
}

// Frees the abandoned look-ups that have ended; those still running are left to a later frame.
void socketLookupsReap() {
    SOCKET_LOOKUP *lookup = socket_lookups;
    while (lookup) {
        SOCKET_LOOKUP *next = lookup->next;
        if (lookup->abandoned && socketLookupEnded(lookup))
            socketLookupFree(lookup);
        lookup = next;
    }
}

// The entry's look-up has ended: takes its result and frees it. Found: the connect starts
// now and has its full wait from here. False when the name was not found.
bool socketLookupTake(SOCKET_LIST *entry) {
    SOCKET_LOOKUP *lookup = entry->lookup;
    entry->lookup = nullptr;
    bool found = lookup->state.load(std::memory_order_acquire) == SOCKET_LOOKUP_FOUND;
    sockaddr_in addr = lookup->addr;
    socketLookupFree(lookup);
    if (!found)
        return false;
    SOCKET_STRUCT *sock = entry->socket;
    // A connect that failed at once is left to the check at the due time, as for any other.
    connect(sock->socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    sock->retarded_wait = hov_ticks();
    return true;
}

// Reports a name that was not found (the entry already unlinked) and frees the entry.
void socketReportNotFound(SOCKET_LIST *entry) {
    SOCKET_CONNECT_CALLBACK callback = entry->callback;
    void *data = entry->data;
    socketRelease(entry->socket);
    std::free(entry);
    if (callback)
        callback(-1, data, nullptr);
}

enum SOCKET_STEP { SOCKET_WAITING, SOCKET_DUE, SOCKET_NOT_FOUND };

// What a frame does with one pending entry: a look-up that has ended is taken (found, the
// connect starts and waits its time), a connect past its wait is reported.
SOCKET_STEP socketStep(SOCKET_LIST *entry, unsigned int now) {
    if (entry->lookup) {
        if (!socketLookupEnded(entry->lookup))
            return SOCKET_WAITING;
        return socketLookupTake(entry) ? SOCKET_WAITING : SOCKET_NOT_FOUND;
    }
    return socketDue(entry->socket, now) ? SOCKET_DUE : SOCKET_WAITING;
}

// The process's exit waits for the look-ups still running, so none outlives the library.
struct SocketLookupsAtExit {
    ~SocketLookupsAtExit() { socketLookupsWait(); }
} socket_lookups_at_exit;

// ---- connecting -------------------------------------------------------------------------

SOCKET_STRUCT *socketConnectNow(SOCKET_STRUCT *sock, const char *host, int port) {
    sockaddr_in addr;
    if (!socketAddress(host, port, &addr, 0)) {
        socketRelease(sock);
        return nullptr;
    }
    if (connect(sock->socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        socketRelease(sock);
        hov_report("ridIdoda: Unable to connect to host %s\n", host);
        return nullptr;
    }
    socketNonBlocking(sock->socket);
    return sock;
}

// An address in digits is connected to at once; a name is handed to a look-up, and the
// frame that finds it ended goes on.
SOCKET_STRUCT *socketConnectLater(SOCKET_STRUCT *sock, const char *host, int port, SOCKET_CONNECT_CALLBACK callback,
                                  void *data) {
    sock->retarded_wait = hov_ticks();
    if (socketListAdd(sock, callback, data) != 0) {
        socketRelease(sock);
        return nullptr;
    }
    sockaddr_in addr;
    if (socketAddress(host, port, &addr, AI_NUMERICHOST)) {
        connect(sock->socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        return sock;
    }
    SOCKET_LOOKUP *lookup = socketLookupStart(host, port);
    if (!lookup) {
        socketClose(sock);
        callback(-1, data, nullptr);
        return nullptr;
    }
    kelvo->connect_list->lookup = lookup;  // the entry just added is the head
    return sock;
}

}  // namespace

int socketInit() {
    // Berkeley sockets need no start-up here.
    kelvo->connect_list = nullptr;
    return 0;
}

SOCKET_STRUCT *socketConnect(const char *host, int port, SOCKET_CONNECT_CALLBACK callback, void *data) {
    if (!socketUsable(host, port)) {
        if (callback)
            callback(-1, data, nullptr);
        return nullptr;
    }
    SOCKET_STRUCT *sock = socketOpen(callback != nullptr);
    if (!sock)
        return nullptr;
    return callback ? socketConnectLater(sock, host, port, callback, data) : socketConnectNow(sock, host, port);
}

int socketRecv(SOCKET_STRUCT *sock, char *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    ssize_t got = recv(sock->socket, buff, static_cast<size_t>(len), 0);
    if (got >= 0)
        return static_cast<int>(got);
    if (socketWouldBlock(errno))
        return 0;
    hov_report("Socket error; connection died\n");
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

int socketListAdd(SOCKET_STRUCT *sock, SOCKET_CONNECT_CALLBACK callback, void *data) {
    auto *entry = static_cast<SOCKET_LIST *>(std::malloc(sizeof(SOCKET_LIST)));
    if (!entry)
        return -1;
    entry->socket = sock;
    entry->callback = callback;
    entry->data = data;
    entry->lookup = nullptr;
    entry->next = kelvo->connect_list;
    kelvo->connect_list = entry;
    return 0;
}

void socketConnectLoop() {
    socketLookupsReap();
    unsigned int now = hov_ticks();
    SOCKET_LIST **link = &kelvo->connect_list;
    while (*link) {
        SOCKET_LIST *entry = *link;
        SOCKET_STEP step = socketStep(entry, now);
        if (step == SOCKET_WAITING) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        if (step == SOCKET_DUE)
            socketReport(entry);
        else
            socketReportNotFound(entry);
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
            // A look-up cannot be stopped: it ends on its own and a later frame frees it.
            if (entry->lookup)
                entry->lookup->abandoned = true;
            std::free(entry);
            return;
        }
    }
}

void socketLookupsWait() {
    for (SOCKET_LOOKUP *lookup = socket_lookups; lookup; lookup = lookup->next)
        if (lookup->thread.joinable())
            lookup->thread.join();
    socketLookupsReap();
}
