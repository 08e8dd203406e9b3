// socket_loop_test: the frame loop itself serves pending background connects; a listener on
// 127.0.0.1 made here answers them.
#include "gl_support.h"
#include "kelvo.h"
#include "socket.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A status of 99 can't be mistaken for the 0 of a successful connect, so a report that never came
// stays visible. The tests keep this on their stack and pass its address to socketConnect, so it
// has to outlive the pending connect.
struct Report {
    int count = 0;
    int status = 99;
    void *socket = nullptr;
};

// Counts calls instead of setting a flag, so the tests' check for exactly one report also catches
// a repeated one.
void recordReport(int status, void *data, void *socket) {
    auto *r = static_cast<Report *>(data);
    r->count++;
    r->status = status;
    r->socket = socket;
}

// A listener on 127.0.0.1; its port.
int listenOnLoopback(int *server) {
    *server = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; a fixed port could already be in
    // use.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing here calls accept: the system completes the handshake for connects waiting in the
    // listen queue, which is enough for the client to succeed.
    if (bind(*server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(*server, 4) != 0)
        return -1;
    socklen_t len = sizeof addr;
    // Reads back the port the system chose, in network byte order.
    getsockname(*server, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
}

TEST(SocketLoop, KlLoopReportsABackgroundConnectAfterTheWait) {
    ASSERT_EQ(chdir(testsupport::tempDir().c_str()), 0);  // where the connect log goes
    ASSERT_TRUE(testsupport::openWindow());
    int server = -1;
    int port = listenOnLoopback(&server);
    ASSERT_GT(port, 0);

    Report report;
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    unsigned int began = sock->retarded_wait;
    unsigned int last_quiet = began;
    while (report.count == 0 && kl_time_get() - began < 5000) {
        // Taken before each frame, so it ends as the start of the frame that reported. With frames
        // at 2990 and 3006 ms, last_quiet is 2990 and fired at least 3006, which brackets the 3000
        // ms wait from both sides.
        last_quiet = kl_time_get();
        kl_loop();
    }
    unsigned int fired = kl_time_get();
    ASSERT_EQ(report.count, 1);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.socket, sock);
    EXPECT_GT(static_cast<int>(fired - began), 3000);
    EXPECT_LE(static_cast<int>(last_quiet - began), 3000);
    EXPECT_EQ(kelvo->connect_list, nullptr);
    socketClose(sock);
    close(server);
}

// A name is looked up beside the frames: the frames go on, one of them starts the connect
// once the name is found, and the report comes its full wait after that.
TEST(SocketLoop, KlLoopConnectsToANameOnceItIsLookedUp) {
    ASSERT_EQ(chdir(testsupport::tempDir().c_str()), 0);
    ASSERT_TRUE(testsupport::openWindow());
    int server = -1;
    int port = listenOnLoopback(&server);
    ASSERT_GT(port, 0);

    Report report;
    SOCKET_STRUCT *sock = socketConnect("localhost", port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    ASSERT_NE(kelvo->connect_list, nullptr);
    EXPECT_NE(kelvo->connect_list->lookup, nullptr);
    unsigned int began = kl_time_get();
    while (kelvo->connect_list && kelvo->connect_list->lookup && kl_time_get() - began < 10000)
        kl_loop();
    // The entry must still be listed here: the lookup is over but its connect has yet to report.
    ASSERT_NE(kelvo->connect_list, nullptr) << "localhost is found";
    EXPECT_EQ(kelvo->connect_list->lookup, nullptr);
    EXPECT_EQ(report.count, 0);
    // Read only after the lookup has ended, because the wait counts from the connect, not from the
    // call to socketConnect.
    unsigned int connecting = sock->retarded_wait;
    while (report.count == 0 && kl_time_get() - connecting < 5000)
        kl_loop();
    ASSERT_EQ(report.count, 1);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.socket, sock);
    EXPECT_GT(static_cast<int>(kl_time_get() - connecting), 3000);
    socketClose(sock);
    close(server);
}

}  // namespace
