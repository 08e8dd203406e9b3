// socket: TCP client connections over IPv4, blocking or completed in the background, and the
// pending-connect list (the context's connect_list) that kl_loop serves once per frame. A
// background connect to a name has the name looked up on a thread of its own, so a slow
// name server never holds up a frame. Internal to the library: no kl_ function opens a socket.
#pragma once

#include "os.h"

// Called once for a background connect: status 0 with the connection, or -1 with null
// (the name did not resolve, or the connect failed or had not completed in time).
typedef void (*SOCKET_CONNECT_CALLBACK)(int status, void *data, void *socket);

struct SOCKET_STRUCT {
    OS_SOCKET socket;            // the system socket
    unsigned int retarded_wait;  // tick (ms) at which a background connect began
};

// A name look-up running on its own thread (socket.cpp).
struct SOCKET_LOOKUP;

// One pending background connect; the list head is kelvo->connect_list, newest first.
struct SOCKET_LIST {
    SOCKET_STRUCT *socket;
    SOCKET_CONNECT_CALLBACK callback;
    void *data;
    SOCKET_LIST *next;
    SOCKET_LOOKUP *lookup;  // the host's look-up until a frame takes its result; then null
};

// How long a background connect is given before it is checked and reported.
constexpr unsigned int SOCKET_CONNECT_WAIT_MS = 3000;

int socketInit();
SOCKET_STRUCT *socketConnect(const char *host, int port, SOCKET_CONNECT_CALLBACK callback, void *data);
int socketRecv(SOCKET_STRUCT *sock, char *buff, int len);
int socketRecvTry(SOCKET_STRUCT *sock, char *buff, int len);
int socketSend(SOCKET_STRUCT *sock, void *buff, int len);
void *socketClose(SOCKET_STRUCT *sock);
int socketListAdd(SOCKET_STRUCT *sock, SOCKET_CONNECT_CALLBACK callback, void *data);
void socketConnectLoop();
void socketLoopDisconnect(SOCKET_STRUCT *sock);
// Waits for every look-up still running, those of closed connects too; the process's exit
// does it, so no look-up thread outlives the library.
void socketLookupsWait();
