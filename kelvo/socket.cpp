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
#include "os.h"

#include <atomic>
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
    OS_ADDRESS addr{};
    std::atomic<int> state{SOCKET_LOOKUP_RUNNING};
    bool abandoned = false;
    std::thread thread;
    SOCKET_LOOKUP *next = nullptr;  // every look-up not yet freed
};

namespace {

SOCKET_LOOKUP *socket_lookups = nullptr;

bool socketUsable(const char *host, int port) {
    return host && port >= 1 && port <= 65535;
}

// The first IPv4 address of host with port, or false when there is none to connect to.
// With `numeric_only` only an address written out in digits is taken, at once.
bool socketAddress(const char *host, int port, OS_ADDRESS *addr, bool numeric_only) {
    return socketUsable(host, port) && os_resolve(host, port, numeric_only, addr);
}

// Appends to a regular file only: opened without waiting (a FIFO without a reader refuses at
// once instead of holding the frame) and dropped when it is anything else.
void socketLogConnected() {
    FILE *log = os_open_regular("socket_error.txt", "ab");
    if (!log)
        return;
    // A line that cannot be written is skipped, as one that cannot be opened.
    std::fputs("Apparently, the connect has happenedi\n", log);
    std::fclose(log);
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
    sock->socket = os_socket_open(background);
    if (sock->socket == OS_SOCKET_NONE) {
        std::free(sock);
        return nullptr;
    }
    return sock;
}

void socketRelease(SOCKET_STRUCT *sock) {
    os_socket_close(sock->socket);
    std::free(sock);
}

// Reports one due entry (already unlinked) and frees it.
void socketReport(SOCKET_LIST *entry) {
    SOCKET_STRUCT *sock = entry->socket;
    SOCKET_CONNECT_CALLBACK callback = entry->callback;
    void *data = entry->data;
    std::free(entry);
    if (os_socket_connected(sock->socket)) {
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
    OS_ADDRESS addr{};
    bool found = socketAddress(lookup->host.c_str(), lookup->port, &addr, false);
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
    OS_ADDRESS addr = lookup->addr;
    socketLookupFree(lookup);
    if (!found)
        return false;
    SOCKET_STRUCT *sock = entry->socket;
    // A connect that failed at once is left to the check at the due time, as for any other.
    os_socket_connect(sock->socket, &addr);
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
    OS_ADDRESS addr;
    if (!socketAddress(host, port, &addr, false)) {
        socketRelease(sock);
        return nullptr;
    }
    if (os_socket_connect(sock->socket, &addr) != 0) {
        socketRelease(sock);
        hov_report("ridIdoda: Unable to connect to host %s\n", host);
        return nullptr;
    }
    os_socket_set_non_blocking(sock->socket);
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
    OS_ADDRESS addr;
    if (socketAddress(host, port, &addr, true)) {
        os_socket_connect(sock->socket, &addr);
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
    kelvo->connect_list = nullptr;
    return os_sockets_start();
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
    bool would_block = false;
    int got = os_socket_recv(sock->socket, buff, len, false, &would_block);
    if (got >= 0)
        return got;
    if (would_block)
        return 0;
    hov_report("Socket error; connection died\n");
    socketClose(sock);
    return -1;
}

int socketRecvTry(SOCKET_STRUCT *sock, char *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    bool would_block = false;
    int waiting = os_socket_recv(sock->socket, buff, len, true, &would_block);
    if (waiting < 0)
        return would_block ? 0 : -1;
    if (waiting < len)
        return 0;
    int got = os_socket_recv(sock->socket, buff, len, false, &would_block);
    return got == len ? len : -1;
}

int socketSend(SOCKET_STRUCT *sock, void *buff, int len) {
    if (!sock || len < 0 || (!buff && len > 0))
        return -1;
    return os_socket_send(sock->socket, buff, len);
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
