// socket_test: TCP client connections against listening sockets this test makes itself on
// 127.0.0.1, with the frame loop's connect check driven by hand in real time. Each test runs
// in its own process with the working directory in a fresh temporary directory, where the
// connect log line is written.
#include "hov.h"
#include "kelvo.h"
#include "socket.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr const char *kLog = "socket_error.txt";
constexpr const char *kLogLine = "Apparently, the connect has happenedi\n";
// A label longer than 63 bytes cannot be put into a query, so the look-up fails on this
// machine without asking any name server.
const std::string kUnresolvable = std::string(70, 'x') + ".invalid";

// A TCP socket bound to 127.0.0.1 on a port the system picks; listening unless asked not to
// (a bound socket that does not listen refuses connects, and keeps the port from others).
struct Server {
    int fd = -1;
    int port = 0;

    explicit Server(bool listening = true, int backlog = 8) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            return;
        if (listening)
            listen(fd, backlog);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~Server() { close(fd); }

    // The next connection, or -1 when none arrives within the time.
    int accept(int timeout_ms = 2000) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            return -1;
        return ::accept(fd, nullptr, nullptr);
    }
};

// What a connect callback was given; count shows it ran once.
struct Report {
    int count = 0;
    int status = 99;
    void *socket = reinterpret_cast<void *>(1);
};

void recordReport(int status, void *data, void *socket) {
    auto *r = static_cast<Report *>(data);
    r->count++;
    r->status = status;
    r->socket = socket;
}

// The ticks around the frame whose connect check made the callback run, and the tick before
// the last frame that did not.
struct FrameTimes {
    bool fired = false;
    unsigned int fired_after = 0;
    unsigned int last_quiet_before = 0;
};

// Runs the connect check every 2 ms, as kl_loop would every frame, until the report arrives
// or run_ms have passed.
FrameTimes runFramesUntil(const Report &report, unsigned int run_ms) {
    FrameTimes t;
    unsigned int start = hov_ticks();
    while (hov_ticks() - start < run_ms) {
        unsigned int before = hov_ticks();
        socketConnectLoop();
        unsigned int after = hov_ticks();
        if (report.count > 0) {
            t.fired = true;
            t.fired_after = after;
            return t;
        }
        t.last_quiet_before = before;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return t;
}

bool waitReadable(int fd, int timeout_ms = 2000) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 1;
}

int pendingCount() {
    int n = 0;
    for (SOCKET_LIST *e = kelvo->connect_list; e; e = e->next)
        n++;
    return n;
}

class Socket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(testsupport::tempDir().c_str()), 0);
        // Start-up without a window starts sockets with nothing pending.
        ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
        ASSERT_EQ(kelvo->connect_list, nullptr);
    }
    void TearDown() override {
        while (kelvo->connect_list)
            socketClose(kelvo->connect_list->socket);
    }

    // A blocking connect to server with its far end accepted.
    SOCKET_STRUCT *connectPair(const Server &server, int *peer) {
        SOCKET_STRUCT *sock = socketConnect("127.0.0.1", server.port, nullptr, nullptr);
        *peer = sock ? server.accept() : -1;
        return sock;
    }
};

TEST_F(Socket, BackgroundConnectIsReportedOnTheFirstFrameAfterTheWait) {
    Server server;
    Report report;
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", server.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(report.count, 0);
    EXPECT_EQ(pendingCount(), 1);

    FrameTimes t = runFramesUntil(report, 5000);
    ASSERT_TRUE(t.fired);
    EXPECT_GT(static_cast<int>(t.fired_after - sock->retarded_wait), 3000);
    EXPECT_LE(static_cast<int>(t.last_quiet_before - sock->retarded_wait), 3000);
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.socket, sock);
    EXPECT_EQ(kelvo->connect_list, nullptr);
    EXPECT_EQ(testsupport::readFile(kLog), kLogLine);

    // The reported socket is the live connection.
    int peer = server.accept();
    ASSERT_GE(peer, 0);
    char msg[] = "ping";
    EXPECT_EQ(socketSend(sock, msg, 4), 4);
    char got[8] = {};
    ASSERT_TRUE(waitReadable(peer));
    EXPECT_EQ(recv(peer, got, sizeof got, 0), 4);
    EXPECT_STREQ(got, "ping");

    // Later frames report nothing again.
    socketConnectLoop();
    EXPECT_EQ(report.count, 1);
    close(peer);
    EXPECT_EQ(socketClose(sock), nullptr);
}

// A FIFO in the log's place, with no reader: the report comes on time and the frame goes on;
// the line is dropped, as when the log cannot be opened. The alarm ends a frame that waits.
TEST_F(Socket, ALogThatIsAFifoHoldsNoFrame) {
    ASSERT_EQ(mkfifo(kLog, 0600), 0);
    Server server;
    Report report;
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", server.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    alarm(30);
    FrameTimes t = runFramesUntil(report, 5000);
    alarm(0);
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(report.status, 0);
    struct stat st;
    ASSERT_EQ(lstat(kLog, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(socketClose(sock), nullptr);
}

TEST_F(Socket, BackgroundConnectToAClosedPortIsReportedAsFailedAtTheSameMoment) {
    Server nobody(false);
    ASSERT_GT(nobody.port, 0);
    Report report;
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", nobody.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    unsigned int began = sock->retarded_wait;
    EXPECT_EQ(report.count, 0);

    FrameTimes t = runFramesUntil(report, 5000);
    ASSERT_TRUE(t.fired);
    EXPECT_GT(static_cast<int>(t.fired_after - began), 3000);
    EXPECT_LE(static_cast<int>(t.last_quiet_before - began), 3000);
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.status, -1);
    EXPECT_EQ(report.socket, nullptr);
    EXPECT_EQ(kelvo->connect_list, nullptr);
    // Nothing claims the connect happened.
    EXPECT_FALSE(std::filesystem::exists(kLog));
}

TEST_F(Socket, BackgroundConnectStillUnansweredAtTheMomentIsReportedAsFailed) {
    // A listener with a full accept queue drops new handshakes, so this connect is still
    // under way when the time is up.
    Server server(true, 0);
    SOCKET_STRUCT *queued = socketConnect("127.0.0.1", server.port, nullptr, nullptr);
    ASSERT_NE(queued, nullptr);  // never accepted: it fills the queue

    Report report;
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", server.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    FrameTimes t = runFramesUntil(report, 5000);
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(report.status, -1);
    EXPECT_EQ(report.socket, nullptr);
    EXPECT_FALSE(std::filesystem::exists(kLog));
    socketClose(queued);
}

TEST_F(Socket, ClosingAPendingConnectDropsItsCallback) {
    Server server;
    Report closed, kept;
    SOCKET_STRUCT *a = socketConnect("127.0.0.1", server.port, recordReport, &closed);
    SOCKET_STRUCT *b = socketConnect("127.0.0.1", server.port, recordReport, &kept);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(pendingCount(), 2);

    EXPECT_EQ(socketClose(a), nullptr);
    ASSERT_EQ(pendingCount(), 1);
    EXPECT_EQ(kelvo->connect_list->socket, b);

    FrameTimes t = runFramesUntil(kept, 5000);
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.socket, b);
    // Frames past the closed one's due time never report it.
    runFramesUntil(closed, 200);
    EXPECT_EQ(closed.count, 0);
    socketClose(b);
}

// Each callback closes its partner if still pending and starts a new background connect.
struct Pair {
    SOCKET_STRUCT *sock[2] = {};
    Report report[2];
    Report fresh;
    SOCKET_STRUCT *opened = nullptr;
    int port = 0;
};

void pairCallback(int status, void *data, void *socket, int self) {
    auto *p = static_cast<Pair *>(data);
    recordReport(status, &p->report[self], socket);
    int other = 1 - self;
    if (p->report[other].count == 0 && p->sock[other]) {
        socketClose(p->sock[other]);
        p->sock[other] = nullptr;
    }
    // A tick or more later than the check began, as a slow callback would be.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!p->opened)
        p->opened = socketConnect("127.0.0.1", p->port, recordReport, &p->fresh);
}
void pairCallback0(int status, void *data, void *socket) {
    pairCallback(status, data, socket, 0);
}
void pairCallback1(int status, void *data, void *socket) {
    pairCallback(status, data, socket, 1);
}

TEST_F(Socket, CallbacksMayCloseAndOpenConnectionsDuringTheCheck) {
    Server server;
    Pair pair;
    pair.port = server.port;
    pair.sock[0] = socketConnect("127.0.0.1", server.port, pairCallback0, &pair);
    pair.sock[1] = socketConnect("127.0.0.1", server.port, pairCallback1, &pair);
    ASSERT_NE(pair.sock[0], nullptr);
    ASSERT_NE(pair.sock[1], nullptr);

    unsigned int start = hov_ticks();
    while (pair.report[0].count + pair.report[1].count == 0 && hov_ticks() - start < 5000) {
        socketConnectLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(pair.report[0].count + pair.report[1].count, 1);
    // The connect opened inside the callback waits its own full time.
    ASSERT_NE(pair.opened, nullptr);
    EXPECT_EQ(pair.fresh.count, 0);
    EXPECT_EQ(pendingCount(), 1);
    socketConnectLoop();
    EXPECT_EQ(pair.fresh.count, 0);
    EXPECT_EQ(pair.report[0].count + pair.report[1].count, 1);

    socketClose(pair.sock[0]);
    socketClose(pair.sock[1]);
    socketClose(pair.opened);
}

TEST_F(Socket, RecvTryTakesExactlyTheAskedBytesOrNothing) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    ASSERT_GE(peer, 0);

    char buff[16] = {};
    EXPECT_EQ(socketRecvTry(sock, buff, 10), 0);  // nothing there yet

    ASSERT_EQ(send(peer, "abcdef", 6, 0), 6);
    ASSERT_TRUE(waitReadable(sock->socket));
    EXPECT_EQ(socketRecvTry(sock, buff, 10), 0);
    char peek[16];
    EXPECT_EQ(recv(sock->socket, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT), 6);

    ASSERT_EQ(send(peer, "ghijKL", 6, 0), 6);
    int got = 0;
    unsigned int start = hov_ticks();
    while ((got = socketRecvTry(sock, buff, 10)) == 0 && hov_ticks() - start < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::string(buff, 10), "abcdefghij");
    // Only the ten were taken.
    EXPECT_EQ(socketRecv(sock, buff, sizeof buff), 2);
    EXPECT_EQ(std::string(buff, 2), "KL");
    close(peer);
    socketClose(sock);
}

TEST_F(Socket, RecvWithNothingWaitingGivesZeroAndKeepsTheConnection) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    ASSERT_GE(peer, 0);

    char buff[8];
    unsigned int before = hov_ticks();
    EXPECT_EQ(socketRecv(sock, buff, sizeof buff), 0);
    EXPECT_LT(hov_ticks() - before, 500u);  // does not block

    ASSERT_EQ(send(peer, "hi", 2, 0), 2);
    ASSERT_TRUE(waitReadable(sock->socket));
    EXPECT_EQ(socketRecv(sock, buff, sizeof buff), 2);
    EXPECT_EQ(std::string(buff, 2), "hi");
    char reply[] = "ok";
    EXPECT_EQ(socketSend(sock, reply, 2), 2);
    ASSERT_TRUE(waitReadable(peer));
    EXPECT_EQ(recv(peer, buff, sizeof buff, 0), 2);

    // A peer that has closed also reads as 0.
    close(peer);
    ASSERT_TRUE(waitReadable(sock->socket));
    EXPECT_EQ(socketRecv(sock, buff, sizeof buff), 0);
    socketClose(sock);
}

TEST_F(Socket, RecvOnAResetConnectionReportsItAndClosesIt) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    ASSERT_GE(peer, 0);
    linger abort_close{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
    close(peer);  // sends a reset
    ASSERT_TRUE(waitReadable(sock->socket));

    char buff[8];
    testing::internal::CaptureStderr();
    int got = socketRecv(sock, buff, sizeof buff);  // sock is released here
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Socket error; connection died\n");
    EXPECT_EQ(got, -1);
}

TEST_F(Socket, RecvTryOnAResetConnectionGivesMinusOneAndKeepsTheRecord) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    linger abort_close{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
    close(peer);
    ASSERT_TRUE(waitReadable(sock->socket));
    char buff[8];
    EXPECT_EQ(socketRecvTry(sock, buff, 4), -1);
    EXPECT_EQ(socketClose(sock), nullptr);
}

TEST_F(Socket, BlockingConnectRefusedSaysSoAndGivesNull) {
    Server nobody(false);
    testing::internal::CaptureStderr();
    SOCKET_STRUCT *sock = socketConnect("127.0.0.1", nobody.port, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ridIdoda: Unable to connect to host 127.0.0.1\n");
    EXPECT_EQ(sock, nullptr);
}

TEST_F(Socket, AddressesThatCannotBeUsedGiveTheCallbackMinusOne) {
    Server server;
    struct Case {
        const char *name;
        const char *host;
        int port;
    };
    const Case cases[] = {
        {"no host", nullptr, server.port},
        {"port 0", "127.0.0.1", 0},
        {"port past 65535", "127.0.0.1", 65536 + server.port},
        {"negative port", "127.0.0.1", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        testing::internal::CaptureStderr();
        EXPECT_EQ(socketConnect(c.host, c.port, recordReport, &report), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(report.count, 1);
        EXPECT_EQ(report.status, -1);
        EXPECT_EQ(report.socket, nullptr);
        EXPECT_EQ(kelvo->connect_list, nullptr);
        // Without a callback: just null.
        EXPECT_EQ(socketConnect(c.host, c.port, nullptr, nullptr), nullptr);
    }
    // The wrapped port was not connected to.
    EXPECT_EQ(server.accept(100), -1);
}

TEST_F(Socket, SocketsAreClosedInProgramsThisOneStarts) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *blocking = connectPair(server, &peer);
    Report report;
    SOCKET_STRUCT *background = socketConnect("127.0.0.1", server.port, recordReport, &report);
    SOCKET_STRUCT *named = socketConnect("localhost", server.port, recordReport, &report);
    for (SOCKET_STRUCT *sock : {blocking, background, named}) {
        ASSERT_NE(sock, nullptr);
        EXPECT_TRUE(fcntl(sock->socket, F_GETFD) & FD_CLOEXEC);
        socketClose(sock);
    }
    close(peer);
}

// Runs frames until the look-up of the newest pending connect has ended (its result is taken
// by a frame), at most for a generous while.
bool runFramesUntilLookedUp() {
    for (int i = 0; i < 5000 && kelvo->connect_list && kelvo->connect_list->lookup; i++) {
        socketConnectLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return kelvo->connect_list == nullptr || kelvo->connect_list->lookup == nullptr;
}

TEST_F(Socket, ABackgroundConnectToANameLooksItUpOutsideTheCall) {
    Server server;
    Report report;
    SOCKET_STRUCT *sock = socketConnect("localhost", server.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    // The call came back with the look-up still to be taken by a frame.
    EXPECT_EQ(report.count, 0);
    ASSERT_EQ(pendingCount(), 1);
    EXPECT_NE(kelvo->connect_list->lookup, nullptr);

    ASSERT_TRUE(runFramesUntilLookedUp());
    // Found: the connect is under way and has its full wait from now on.
    EXPECT_EQ(report.count, 0);
    EXPECT_EQ(pendingCount(), 1);
    FrameTimes t = runFramesUntil(report, 5000);
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.socket, sock);
    EXPECT_EQ(kelvo->connect_list, nullptr);
    int peer = server.accept();
    ASSERT_GE(peer, 0);
    char msg[] = "hi";
    EXPECT_EQ(socketSend(sock, msg, 2), 2);
    close(peer);
    socketClose(sock);
}

TEST_F(Socket, ABackgroundConnectToANameThatIsNotFoundIsReportedByAFrame) {
    Server server;
    Report report;
    testing::internal::CaptureStderr();
    SOCKET_STRUCT *sock = socketConnect(kUnresolvable.c_str(), server.port, recordReport, &report);
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(report.count, 0);
    EXPECT_EQ(pendingCount(), 1);

    ASSERT_TRUE(runFramesUntilLookedUp());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.status, -1);
    EXPECT_EQ(report.socket, nullptr);
    EXPECT_EQ(kelvo->connect_list, nullptr);
    EXPECT_FALSE(std::filesystem::exists(kLog));
    // Without a callback the look-up is the caller's wait, and the result null.
    EXPECT_EQ(socketConnect(kUnresolvable.c_str(), server.port, nullptr, nullptr), nullptr);
}

int threadCount() {
    int n = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        n++;
    }
    return n;
}

TEST_F(Socket, ClosingConnectsWhoseLookUpsAreRunningLeavesNoThreadBehind) {
    Server server;
    int before = threadCount();
    Report reports[16];
    for (Report &report : reports) {
        SOCKET_STRUCT *sock = socketConnect((&report - reports) % 2 ? "localhost" : kUnresolvable.c_str(), server.port,
                                            recordReport, &report);
        ASSERT_NE(sock, nullptr);
        ASSERT_NE(kelvo->connect_list->lookup, nullptr);
        socketClose(sock);  // the look-up may still be running: it is left to end on its own
    }
    EXPECT_EQ(kelvo->connect_list, nullptr);
    socketLookupsWait();  // what the process's exit does
    // A joined thread may still be listed while the kernel finishes taking it down.
    for (int i = 0; i < 1000 && threadCount() != before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(threadCount(), before);
    socketConnectLoop();
    for (const Report &report : reports)
        EXPECT_EQ(report.count, 0);
}

TEST_F(Socket, SendToAClosedPeerGivesMinusOneWithoutASignal) {
    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    close(peer);
    char data[256] = {};
    int result = 0;
    for (int i = 0; i < 200 && result >= 0; i++) {
        result = socketSend(sock, data, sizeof data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
    socketClose(sock);
}

TEST_F(Socket, NullSocketsAndBadLengthsAreRefused) {
    char buff[4];
    EXPECT_EQ(socketRecv(nullptr, buff, 4), -1);
    EXPECT_EQ(socketRecvTry(nullptr, buff, 4), -1);
    EXPECT_EQ(socketSend(nullptr, buff, 4), -1);
    EXPECT_EQ(socketClose(nullptr), nullptr);

    Server server;
    int peer = -1;
    SOCKET_STRUCT *sock = connectPair(server, &peer);
    ASSERT_NE(sock, nullptr);
    ASSERT_EQ(send(peer, "abcdefgh", 8, 0), 8);
    ASSERT_TRUE(waitReadable(sock->socket));
    EXPECT_EQ(socketRecv(sock, buff, -1), -1);
    EXPECT_EQ(socketRecvTry(sock, buff, -1), -1);
    EXPECT_EQ(socketSend(sock, buff, -1), -1);
    // The connection is still there and its bytes untouched.
    EXPECT_EQ(socketRecvTry(sock, buff, 4), 4);
    EXPECT_EQ(std::string(buff, 4), "abcd");
    close(peer);
    socketClose(sock);
}

}  // namespace
