// tsan: yes
// The socket, the HTTP connection and the polled fetch against real servers on 127.0.0.1:
// nginx (proxy-form requests routed by host name) and the fault server (broken replies, and a
// record of every request's bytes). The time-out is driven through the frame timer's clock.
#include "engine/PCSBSocket.h"
#include "engine/http.h"
#include "foundation/options.h"
#include "frame/hl_init.h"
#include "frame/hl_timer.h"
#include "support/test_servers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

static const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// ---------------------------------------------------------------------------------------------
// The socket

// A listening socket of the test's own on 127.0.0.1.
struct test_listener {
    int fd = -1;
    int port = 0;
    test_listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        socklen_t len = sizeof a;
        if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && listen(fd, 8) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~test_listener() { close(fd); }
    int accept_one()
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Polls until the state leaves "connecting" (at most 5 s).
static uint8_t settle(PCSBSocket& s)
{
    for (int i = 0; i < 500 && s.SOCK_poll() == sock_connecting; ++i) usleep(10 * 1000);
    return s.SOCK_poll();
}

// Reads until something arrives or the socket ends (at most 5 s).
static int32_t read_some(PCSBSocket& s, char* buf, uint32_t len)
{
    int32_t n = 0;
    for (int i = 0; i < 500; ++i) {
        n = s.SOCK_read(buf, len);
        if (n != 0 || s.SOCK_at_eof()) break;
        usleep(10 * 1000);
    }
    return n;
}

TEST(PCSBSocket, RefusedConnectIsAnErrorAndNeverConnected)
{
    const int port = TS_free_port();
    ASSERT_GT(port, 0);
    PCSBSocket s(0);
    ASSERT_EQ(s.state, sock_created);
    s.SOCK_connect(kLoopback, (uint16_t)port);
    EXPECT_EQ(settle(s), sock_error);
    EXPECT_EQ(s.SOCK_get_error(), ECONNREFUSED);
    EXPECT_EQ(s.SOCK_poll(), sock_error);
}

TEST(PCSBSocket, SocketThatCannotBeBoundStaysInError)
{
    test_listener l;
    ASSERT_GT(l.port, 0);
    PCSBSocket s((uint16_t)l.port); // the port is taken
    EXPECT_EQ(s.state, sock_error);
    EXPECT_EQ(s.SOCK_get_error(), EADDRINUSE);
    s.SOCK_connect(kLoopback, (uint16_t)l.port);
    EXPECT_EQ(s.SOCK_poll(), sock_error);
}

TEST(PCSBSocket, ReadsOrderlyCloseAndReset)
{
    test_listener l;
    char buf[64];
    {
        PCSBSocket s(0);
        s.SOCK_connect(kLoopback, (uint16_t)l.port);
        ASSERT_EQ(settle(s), sock_connected);
        int peer = l.accept_one();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(s.SOCK_read(buf, sizeof buf), 0); // nothing waiting
        EXPECT_EQ(s.SOCK_poll(), sock_connected);
        ASSERT_EQ(send(peer, "abc", 3, 0), 3);
        EXPECT_EQ(read_some(s, buf, sizeof buf), 3);
        shutdown(peer, SHUT_WR);
        EXPECT_EQ(read_some(s, buf, sizeof buf), 0);
        EXPECT_TRUE(s.SOCK_at_eof());
        EXPECT_EQ(s.SOCK_poll(), sock_connected);
        EXPECT_TRUE(s.SOCK_peer_gone());
        close(peer);
    }
    {
        PCSBSocket s(0);
        s.SOCK_connect(kLoopback, (uint16_t)l.port);
        ASSERT_EQ(settle(s), sock_connected);
        int peer = l.accept_one();
        ASSERT_GE(peer, 0);
        EXPECT_FALSE(s.SOCK_peer_gone());
        linger lg = {1, 0}; // close with a reset
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        close(peer);
        EXPECT_EQ(read_some(s, buf, sizeof buf), -1);
        EXPECT_EQ(s.state, sock_closed);
        EXPECT_EQ(s.SOCK_get_error(), 0);
        EXPECT_EQ(s.SOCK_write("x", 1), -1);
        EXPECT_EQ(s.SOCK_poll(), sock_closed);
    }
}

// Ends the process with 0 when writes to a peer that closed end in sock_closed, without SIGPIPE.
[[noreturn]] static void write_to_closed_peer(test_listener& l)
{
    signal(SIGPIPE, SIG_DFL);
    PCSBSocket s(0);
    s.SOCK_connect(kLoopback, (uint16_t)l.port);
    if (settle(s) != sock_connected) _exit(2);
    close(l.accept_one());
    for (int i = 0; i < 500 && s.SOCK_write("data", 4) >= 0; ++i) usleep(10 * 1000);
    _exit(s.state == sock_closed ? 0 : 3);
}

TEST(PCSBSocket, WritingToAClosedPeerRaisesNoSignal)
{
    test_listener l;
    EXPECT_EXIT(write_to_closed_peer(l), testing::ExitedWithCode(0), "");
}

TEST(PCSBSocket, ResolveTakesDottedAddressesAsTheyStand)
{
    EXPECT_EQ(SOCK_resolve("10.0.0.1"), inet_addr("10.0.0.1"));
    EXPECT_EQ(SOCK_resolve("127.0.0.1"), kLoopback);
    EXPECT_EQ(SOCK_resolve("localhost"), kLoopback); // from the hosts file
    // A label longer than 63 bytes cannot be asked of any name server, so no query leaves.
    const std::string unknown = std::string(70, 'q') + ".invalid";
    EXPECT_EQ(SOCK_resolve(unknown.c_str()), 0u);
}

TEST(Base64, EncodesRfcVectorsAndBinary)
{
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
    EXPECT_EQ(base64_encode(std::string(57, 'a')).find('\n'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The polled fetch

// The bytes the fault server sends as a body of n bytes.
static std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i % 256 * 7 + 3) % 256);
    return s;
}

static std::string random_bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = (char)(x >> 24);
    }
    return s;
}

static const char* const kAgent = "User-agent: Installer-IBM/Corvane Web Updater 3.00r1\r\n";

class NetFetch : public testing::Test {
protected:
    static TS_server* nginx;
    static TS_server* faults;
    static std::string alpha_root, bravo_root, default_root, log_path;
    static std::string big; // a file served by alpha.test

    static void SetUpTestSuite()
    {
        alpha_root = TS_new_dir("alpha");
        bravo_root = TS_new_dir("bravo");
        default_root = TS_new_dir("default");
        TS_write_file(alpha_root + "same.txt", "alpha text\n");
        TS_write_file(bravo_root + "same.txt", "bravo text\n");
        TS_write_file(default_root + "same.txt", "default text\n");
        big = random_bytes(3 * 1024 * 1024 + 17, 7);
        TS_sh("mkdir -p '" + alpha_root + "data' '" + alpha_root + "dir with blank'");
        TS_write_file(alpha_root + "data/big.bin", big);
        TS_write_file(alpha_root + "dir with blank/a b.txt", "blank name\n");
        for (int i = 0; i <= 3; ++i) TS_write_file(alpha_root + "data/f" + std::to_string(i) + ".txt", std::string(i * 1000, 'a' + i));
        nginx = new TS_server;
        faults = new TS_server;
        TS_nginx_start(*nginx, {{"alpha.test", alpha_root}, {"bravo.test", bravo_root}, {"", default_root}});
        TS_fault_server_start(*faults);
        log_path = TS_scratch() + "net_log.txt";
        hl_open_log(log_path);
    }
    static void TearDownTestSuite()
    {
        delete nginx;
        delete faults;
        nginx = faults = nullptr;
    }

    std::string out; // this test's download folder

    void SetUp() override
    {
        ASSERT_GT(nginx->pid, 0) << "nginx did not start; see " << nginx->dir;
        ASSERT_GT(faults->pid, 0) << "the fault server did not start; see " << faults->dir;
        TS_fault_clear(*faults);
        gTimer.hl_timer_real_time = 1000.0f;
        out = TS_new_dir("out");
        use_proxy(*faults);
    }
    void TearDown() override
    {
        for (size_t i = 0; i < gNet.connections.size(); ++i) gNet.cancel_slot((int32_t)i);
        gTimer.hl_timer_real_time = 1000.0f;
    }

    static void use_proxy(const TS_server& s)
    {
        gNet._proxy_host = "127.0.0.1";
        gNet._proxy_port_int = s.port;
    }

    // Calls net_check until it answers 1 or 2 (at most 30 s and 2,000,000 calls); -1 when it did not.
    static int fetch(int slot, const std::string& server, const std::string& path, const std::string& file,
                     int64_t max_body = -1, bool revalidate = false)
    {
        std::string srv = server, pth = path, loc = file;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000000; ++i) {
            int r = gNet.net_check(slot, srv, pth, loc, max_body, revalidate);
            if (r != 0) return r;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
            if (i % 64 == 63) usleep(200);
        }
        return -1;
    }

    // Calls net_check n times (pausing a little) and answers the last result.
    static int poll_n(int slot, std::string& server, std::string& path, std::string& file, int n)
    {
        int r = 0;
        for (int i = 0; i < n && r == 0; ++i) {
            r = gNet.net_check(slot, server, path, file);
            usleep(2000);
        }
        return r;
    }

    static size_t log_mark() { return TS_read_log(log_path).size(); }
    static std::string log_since(size_t mark)
    {
        const std::string all = TS_read_log(log_path);
        return mark < all.size() ? all.substr(mark) : std::string();
    }

    static std::string error_report(const std::string& file, const std::string& server, const std::string& path,
                                    int done, int complete, int err, int stat, int oserr, const std::string& response,
                                    const std::string& failure = "")
    {
        return "HTTP Error for " + file + "\n   server     =" + server + "\n   file       =" + path +
               "\n   IsDone     =" + std::to_string(done) + "\n   IsComplete =" + std::to_string(complete) +
               "\n   IsErr      =" + std::to_string(err) + "\n   GetStat    =" + std::to_string(stat) +
               "\n   GetOSErr   =" + std::to_string(oserr) + "\n   response   =" + response + "\n" +
               (failure.empty() ? "" : "   failure    =" + failure + "\n") + "\n";
    }

    // A body paced as path asks, the frame clock moved 50 s a step while step more bytes come.
    void expect_too_slow(std::string path, int64_t step);

    // The connections that carried the recorded requests, in order.
    static std::vector<int> conns()
    {
        std::vector<int> c;
        for (const TS_request& r : TS_fault_requests(*faults)) c.push_back(r.conn);
        return c;
    }
};

TS_server* NetFetch::nginx = nullptr;
TS_server* NetFetch::faults = nullptr;
std::string NetFetch::alpha_root, NetFetch::bravo_root, NetFetch::default_root, NetFetch::log_path, NetFetch::big;

TEST_F(NetFetch, NginxServesEachHostItsOwnRootThroughTheProxy)
{
    use_proxy(*nginx);
    EXPECT_EQ(fetch(3, "alpha.test", "/same.txt", out + "a.txt"), 1);
    EXPECT_EQ(fetch(4, "bravo.test", "/same.txt", out + "b.txt"), 1);
    EXPECT_EQ(TS_read_file(out + "a.txt"), "alpha text\n");
    EXPECT_EQ(TS_read_file(out + "b.txt"), "bravo text\n");
    EXPECT_EQ(fetch(3, "alpha.test", "/data/big.bin", out + "big.bin"), 1);
    EXPECT_EQ(gNet.percent_done(3), 100.0f);
    EXPECT_EQ(TS_sh("md5sum < '" + out + "big.bin'"), TS_sh("md5sum < '" + alpha_root + "data/big.bin'"));
    const auto lines = TS_nginx_access_lines(*nginx);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 3].find("alpha.test 200 11 \"GET http://alpha.test/same.txt HTTP/1.1\""),
              std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("bravo.test 200 11 \"GET http://bravo.test/same.txt HTTP/1.1\""),
              std::string::npos);
}

TEST_F(NetFetch, NginxKeepsOneConnectionPerSlot)
{
    use_proxy(*nginx);
    // f0.txt is empty: its reply ends with its header block, the frame clock standing still.
    for (int i = 0; i <= 3; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        ASSERT_EQ(fetch(7, "alpha.test", "/data/" + name, out + name), 1);
        EXPECT_EQ(TS_sh("test -f '" + out + name + "' && echo yes"), "yes\n");
        EXPECT_EQ(TS_read_file(out + name), std::string(i * 1000, 'a' + i));
    }
    ASSERT_NE(gNet.connections[7], nullptr);
    EXPECT_EQ(gNet.connections[7]->requests, 4);
    const auto lines = TS_nginx_access_lines(*nginx);
    ASSERT_GE(lines.size(), 4u);
    // "<connection> <request number on it> ..."
    const std::string c1 = lines[lines.size() - 4].substr(0, lines[lines.size() - 4].find(' '));
    for (size_t n = 1; n <= 4; ++n)
        EXPECT_EQ(lines[lines.size() - 5 + n].rfind(c1 + " " + std::to_string(n) + " alpha.test", 0), 0u) << n;
}

TEST_F(NetFetch, NginxPathWithBlanksAndBackslashesAndDirectHost)
{
    use_proxy(*nginx);
    std::string server = "alpha.test", path = "\\dir with blank\\a b.txt", file = out + "blank.txt";
    // Bounded by time, not by a count of busy calls that a loaded machine can run through first.
    EXPECT_EQ(poll_n(3, server, path, file, 15000), 1);
    EXPECT_EQ(path, "/dir with blank/a b.txt"); // rewritten in the caller's string
    EXPECT_EQ(TS_read_file(file), "blank name\n");
    const auto lines = TS_nginx_access_lines(*nginx);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"GET http://alpha.test/dir%20with%20blank/a%20b.txt HTTP/1.1\""), std::string::npos);

    // No proxy host: the server itself is connected to, on the proxy port.
    gNet._proxy_host.clear();
    EXPECT_EQ(fetch(4, "127.0.0.1", "/same.txt", out + "direct.txt"), 1);
    EXPECT_EQ(TS_read_file(out + "direct.txt"), "default text\n");
}

TEST_F(NetFetch, NginxNotFoundFailsWithTheErrorReport)
{
    use_proxy(*nginx);
    const size_t mark = log_mark();
    const std::string file = out + "nope.txt";
    EXPECT_EQ(fetch(3, "alpha.test", "/nope.txt", file), 2);
    EXPECT_EQ(log_since(mark), error_report(file, "alpha.test", "/nope.txt", 1, 1, 0, 3, 0, "Not Found (#404)"));
    EXPECT_NE(TS_read_file(file).find("404 Not Found"), std::string::npos); // the error page
    EXPECT_EQ(gNet.connections[3], nullptr);
    // The same again is only counted; a cancel (Back from Install Updates) writes the count.
    EXPECT_EQ(fetch(3, "alpha.test", "/nope.txt", file), 2);
    gNet.cancel_slot(3);
    EXPECT_EQ(fetch(3, "alpha.test", "/nope.txt", file), 2);
    EXPECT_EQ(TS_count(log_since(mark), " came 1 more time.\n\nHTTP Error for " + file), 1) << log_since(mark);
    // The next run counts from nothing, and a failure that did not come again has no count line.
    EXPECT_EQ(fetch(3, "alpha.test", "/nope.txt", file), 2);
    gNet.cancel_slot(3);
    EXPECT_EQ(fetch(3, "alpha.test", "/nope.txt", file), 2);
    gNet.cancel_slot(3);
    EXPECT_EQ(TS_count(log_since(mark), "HTTP Error for " + file), 3) << log_since(mark);
    EXPECT_EQ(TS_count(log_since(mark), " came "), 2) << log_since(mark);
    EXPECT_EQ(TS_count(log_since(mark), " came 1 more time.\n\n"), 2) << log_since(mark);
}

TEST_F(NetFetch, FullDiskOrMissingFolderIsAFailureNotADownload)
{
    use_proxy(*nginx);
    size_t mark = log_mark();
    EXPECT_EQ(fetch(3, "alpha.test", "/data/big.bin", "/dev/full"), 2);
    EXPECT_NE(log_since(mark).find("   GetOSErr   =" + std::to_string(ENOSPC) + "\n"), std::string::npos);
    EXPECT_EQ(gNet.local_error(3), ENOSPC); // the caller tells a local fault from the server's
    mark = log_mark();
    EXPECT_EQ(fetch(3, "alpha.test", "/same.txt", out + "no/such/folder.txt"), 2);
    EXPECT_NE(log_since(mark).find("   GetOSErr   =" + std::to_string(ENOENT) + "\n"), std::string::npos);
    EXPECT_EQ(gNet.local_error(3), ENOENT);
    EXPECT_EQ(fetch(3, "alpha.test", "/same.txt", out + "same.txt"), 1);
    EXPECT_EQ(gNet.local_error(3), 0);
    EXPECT_EQ(fetch(3, "alpha.test", "/missing.txt", out + "missing.txt"), 2);
    EXPECT_EQ(gNet.local_error(3), 0);
}

TEST_F(NetFetch, RequestBytesAreExact)
{
    EXPECT_EQ(fetch(3, "files.test", "/ok/10", out + "a"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/ok/3/a b%41#c", out + "b"), 1);
    EXPECT_EQ(fetch(3, NET_BETA_HOST, "/ok/4/art/beta/f.zip", out + "c"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/ok/4/art/beta/f.zip", out + "d"), 1);
    EXPECT_EQ(fetch(3, NET_BETA_HOST, "/ok/4/art/final/f.zip", out + "e"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/ok/5", out + "f", -1, true), 1); // the server list, the directory archive
    EXPECT_EQ(TS_read_file(out + "a"), pattern(10));
    const auto reqs = TS_fault_requests(*faults);
    ASSERT_EQ(reqs.size(), 6u);
    const std::string beta = NET_BETA_HOST;
    EXPECT_EQ(reqs[0].bytes, "GET http://files.test/ok/10 HTTP/1.1\r\nHost: files.test\r\n" + std::string(kAgent) + "\r\n");
    EXPECT_EQ(reqs[1].bytes,
              "GET http://files.test/ok/3/a%20b%41#c HTTP/1.1\r\nHost: files.test\r\n" + std::string(kAgent) + "\r\n");
    EXPECT_EQ(reqs[2].bytes, "GET http://" + beta + "/ok/4/art/beta/f.zip HTTP/1.1\r\n" +
                                 "Authorization: Basic cXVvcnZhZGVsdDpkcmlmdHdlbDU4\r\nHost: " + beta + "\r\n" + kAgent +
                                 "\r\n");
    EXPECT_EQ(reqs[3].bytes.find("Authorization"), std::string::npos);
    EXPECT_EQ(reqs[4].bytes.find("Authorization"), std::string::npos);
    EXPECT_EQ(reqs[5].bytes, "GET http://files.test/ok/5 HTTP/1.1\r\nCache-Control: no-cache\r\nHost: files.test\r\n"
                             "Pragma: no-cache\r\n" + std::string(kAgent) + "\r\n");
    // All six went over the slot's one kept-alive connection.
    EXPECT_EQ(conns(), std::vector<int>(6, reqs[0].conn));
}

TEST_F(NetFetch, StalledServerTimesOutAfterSixtySecondsOfTheFrameClock)
{
    std::string server = "files.test", path = "/stall", file = out + "stall.bin";
    EXPECT_EQ(gNet.percent_done(9), 0.0f); // never used
    // The first call looks up, connects, queues the request and pumps: pending.
    EXPECT_EQ(gNet.net_check(9, server, path, file), 0);
    ASSERT_NE(gNet.connections[9], nullptr);
    EXPECT_EQ(poll_n(9, server, path, file, 50), 0);
    EXPECT_EQ(gNet.percent_done(9), -1.0f);
    ASSERT_EQ(TS_fault_requests(*faults).size(), 1u);

    const size_t mark = log_mark();
    gTimer.hl_timer_real_time = 1059.5f;
    EXPECT_EQ(gNet.net_check(9, server, path, file), 0);
    gTimer.hl_timer_real_time = 1060.5f;
    EXPECT_EQ(gNet.net_check(9, server, path, file), 2);
    EXPECT_EQ(log_since(mark), "Timeout for " + file + "\n   server     =files.test\n   file       =/stall\n\n");
    EXPECT_EQ(gNet.connections[9], nullptr);
    EXPECT_EQ(gNet.percent_done(9), 0.0f);
}

TEST_F(NetFetch, HttpTenAndCloseTokensEndReuse)
{
    EXPECT_EQ(fetch(3, "files.test", "/http10/100", out + "a"), 1);
    EXPECT_EQ(TS_read_file(out + "a"), pattern(100));
    EXPECT_EQ(fetch(3, "files.test", "/http10ka/5", out + "b"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/closetoken/10", out + "c"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/ok/5", out + "d"), 1);
    // http10 closes; http10ka keeps the connection for closetoken, which says "Close" in a list
    // (and lies: the server would go on reading); ok comes on a fresh one.
    const std::vector<int> c = conns();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NE(c[0], c[1]);
    EXPECT_EQ(c[1], c[2]);
    EXPECT_NE(c[2], c[3]);
}

TEST_F(NetFetch, StatusWithoutReasonAndHeadersWithoutBlankAreRead)
{
    EXPECT_EQ(fetch(3, "files.test", "/bare/70", out + "a"), 1);
    EXPECT_EQ(TS_read_file(out + "a"), pattern(70));
    EXPECT_EQ(fetch(3, "files.test", "/ok/5", out + "b"), 1);
    const std::vector<int> c = conns();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], c[1]); // kept alive
}

TEST_F(NetFetch, BytesPastTheAnnouncedLengthAreDroppedAndEndTheConnection)
{
    EXPECT_EQ(fetch(3, "files.test", "/extra/100", out + "a"), 1);
    EXPECT_EQ(TS_read_file(out + "a"), pattern(100));
    EXPECT_EQ(fetch(3, "files.test", "/ok/5", out + "b"), 1);
    // The same when the stray bytes come after the reply was taken, while the connection waits.
    EXPECT_EQ(fetch(4, "files.test", "/extra/100/200", out + "c"), 1);
    ASSERT_NE(gNet.connections[4], nullptr);
    // Until they are there (or came with the reply after all, which ends keep-alive as above).
    const HTTPConnection& waiting = *gNet.connections[4];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000 && waiting.keep_alive && !waiting.socket->SOCK_peer_gone(); ++i) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
        usleep(10000);
    }
    EXPECT_EQ(fetch(4, "files.test", "/ok/7", out + "d"), 1);
    EXPECT_EQ(TS_read_file(out + "d"), pattern(7));
    const std::vector<int> c = conns();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NE(c[0], c[1]); // a connection that sent stray bytes is not trusted again
    EXPECT_NE(c[2], c[3]);
}

TEST_F(NetFetch, LowerCaseHeadersChunkedAndInterimRepliesComplete)
{
    EXPECT_EQ(fetch(3, "files.test", "/lower/1000", out + "lower"), 1);
    EXPECT_EQ(TS_read_file(out + "lower"), pattern(1000));
    EXPECT_EQ(fetch(3, "files.test", "/chunked/5000", out + "chunked"), 1);
    EXPECT_EQ(TS_read_file(out + "chunked"), pattern(5000)); // no framing in the file
    EXPECT_EQ(gNet.percent_done(3), 100.0f);
    // The interim reply's own length is not the final reply's.
    EXPECT_EQ(fetch(3, "files.test", "/continue/50", out + "continue"), 1);
    EXPECT_EQ(TS_read_file(out + "continue"), pattern(50));
    EXPECT_EQ(conns(), std::vector<int>(3, conns()[0])); // each left the connection reusable
}

TEST_F(NetFetch, BrokenRepliesFailAtOnceWithTheReport)
{
    // The frame clock stands still, so none of these can end by the time-out.
    size_t mark = log_mark();
    std::string f = out + "short";
    EXPECT_EQ(fetch(3, "files.test", "/short/1000", f), 2);
    EXPECT_EQ(log_since(mark),
              error_report(f, "files.test", "/short/1000", 1, 0, 0, 3, 0, "OK (#200)", "body cut short"));
    EXPECT_EQ(TS_read_file(f), pattern(500)); // what came stays

    mark = log_mark();
    f = out + "nolen";
    EXPECT_EQ(fetch(3, "files.test", "/nolen/100", f), 2); // no length: its end cannot be told
    EXPECT_NE(log_since(mark).find("HTTP Error for " + f), std::string::npos);
    EXPECT_NE(log_since(mark).find("   failure    =body without a length\n"), std::string::npos);

    mark = log_mark();
    f = out + "endless";
    EXPECT_EQ(fetch(3, "files.test", "/endless", f), 2);
    EXPECT_EQ(log_since(mark), error_report(f, "files.test", "/endless", 0, 0, 1, 6, 20008, "OK (#200)",
                                            "header block too large"));

    for (const char* p : {"/neglen", "/hugelen", "/emptylen"}) {
        mark = log_mark();
        f = out + (p + 1);
        EXPECT_EQ(fetch(3, "files.test", p, f), 2);
        EXPECT_NE(log_since(mark).find("   GetOSErr   =20008\n"), std::string::npos) << p;
        EXPECT_NE(log_since(mark).find("   failure    =bad Content-Length\n"), std::string::npos) << p;
        EXPECT_FALSE(TS_sh("test -e '" + f + "' && echo yes") == "yes\n") << p; // no file made
    }

    mark = log_mark();
    f = out + "missing";
    EXPECT_EQ(fetch(3, "files.test", "/missing/x", f), 2);
    EXPECT_EQ(log_since(mark), error_report(f, "files.test", "/missing/x", 1, 1, 0, 3, 0, "Not Found (#404)"));
    EXPECT_EQ(TS_read_file(f), "no such file: /missing/x\n");
}

TEST_F(NetFetch, RefusedConnectFailsWithTheReport)
{
    const int port = TS_free_port();
    gNet._proxy_port_int = port;
    const size_t mark = log_mark();
    const std::string f = out + "refused";
    EXPECT_EQ(fetch(3, "files.test", "/ok/1", f), 2);
    EXPECT_EQ(log_since(mark), error_report(f, "files.test", "/ok/1", 0, 0, 1, 2, ECONNREFUSED, " (#0)"));
}

TEST_F(NetFetch, KeptAliveConnectionClosedBeforeTheReplyIsRetriedOnce)
{
    const size_t mark = log_mark();
    EXPECT_EQ(fetch(3, "files.test", "/dropnext/10", out + "a"), 1);
    EXPECT_EQ(fetch(3, "files.test", "/ok/20", out + "b", -1, true), 1);
    EXPECT_EQ(TS_read_file(out + "b"), pattern(20));
    const std::vector<int> c = conns();
    ASSERT_EQ(c.size(), 3u); // the dropped request and its repetition
    EXPECT_EQ(c[0], c[1]);
    EXPECT_NE(c[1], c[2]);
    const auto reqs = TS_fault_requests(*faults);
    EXPECT_EQ(reqs[2].bytes, reqs[1].bytes); // with its cache headers
    EXPECT_NE(reqs[2].bytes.find("Pragma: no-cache\r\n"), std::string::npos);
    EXPECT_EQ(log_since(mark), "");
}

TEST_F(NetFetch, CancelledOrChangedRequestStartsAnew)
{
    std::string server = "files.test", path = "/stall", file = out + "stall";
    EXPECT_EQ(poll_n(5, server, path, file, 5), 0);
    gNet.cancel_slot(5);
    EXPECT_EQ(gNet.connections[5], nullptr);
    EXPECT_EQ(fetch(5, "files.test", "/ok/7", out + "seven"), 1);
    EXPECT_EQ(TS_read_file(out + "seven"), pattern(7));

    // Half a body on the slot, then another file asked for: the new one is fetched, not the old.
    server = "files.test", path = "/half/1000", file = out + "half";
    for (int i = 0; i < 2000 && gNet.percent_done(6) < 50.0f; ++i) {
        ASSERT_EQ(gNet.net_check(6, server, path, file), 0);
        usleep(1000);
    }
    EXPECT_EQ(gNet.percent_done(6), 50.0f);
    EXPECT_EQ(fetch(6, "files.test", "/ok/9", out + "nine"), 1);
    EXPECT_EQ(TS_read_file(out + "nine"), pattern(9));
    EXPECT_EQ(TS_read_file(out + "half"), pattern(500));
}

TEST_F(NetFetch, FailedLookUpIsAskedAgainAfterAPause)
{
    const size_t mark = log_mark();
    gNet._proxy_host = std::string(70, 'q') + ".invalid"; // fails without asking any name server
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/1", out + "x"), 2);
    ASSERT_EQ(gNet.host_cache.count("lookup.test"), 1u);
    EXPECT_EQ(gNet.host_cache["lookup.test"].address, 0u);
    EXPECT_EQ(gNet.host_cache["lookup.test"].when, 1000.0f);
    gTimer.hl_timer_real_time = 1001.0f;
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/1", out + "x"), 2);
    EXPECT_EQ(gNet.host_cache["lookup.test"].when, 1000.0f); // not asked again yet
    EXPECT_EQ(log_since(mark), "");                         // failed look-ups are not logged

    // A failure of the proxy's own name, recorded earlier: honoured within the pause, then asked again.
    use_proxy(*faults);
    gNet.host_cache["lookup.test"] = net_host{"127.0.0.1", 0, 1000.0f};
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/1", out + "x"), 2);
    gTimer.hl_timer_real_time = 1000.0f + NET_LOOKUP_RETRY_SECONDS + 1.0f;
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/1", out + "x"), 1);
    EXPECT_EQ(gNet.host_cache["lookup.test"].address, kLoopback);

    // The proxy's name changed in Preferences: the server's address is looked up again, each time.
    gNet._proxy_host = "127.0.0.2"; // nothing listens there
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/2", out + "x"), 2);
    EXPECT_EQ(gNet.host_cache["lookup.test"].address, inet_addr("127.0.0.2"));
    gNet._proxy_host = "127.0.0.1";
    EXPECT_EQ(fetch(3, "lookup.test", "/ok/3", out + "x"), 1);
    EXPECT_EQ(TS_read_file(out + "x"), pattern(3));
}

TEST_F(NetFetch, ProxyPortOutsideTheRangeIsNotUsed)
{
    // Cut to 16 bits this port would reach the fault server.
    gNet._proxy_port_int = faults->port + 65536;
    const size_t mark = log_mark();
    std::string server = "files.test", path = "/ok/1", file = out + "x";
    poll_n(3, server, path, file, 20);
    gNet.cancel_slot(3);
    EXPECT_TRUE(TS_fault_requests(*faults).empty());
    EXPECT_NE(log_since(mark).find("WARNING: the proxy port " + std::to_string(faults->port + 65536) +
                                   " is outside 1 to 65535; port 80 is used.\n"),
              std::string::npos);
}

// Runs one net_check in automation mode, where the crash alert only logs and ends the process.
[[noreturn]] static void check_in_automation(const std::string& log, std::string server, std::string path,
                                             std::string file)
{
    CMDLINE_parse("--fps_test");
    hl_open_log(log);
    gNet.net_check(3, server, path, file);
    _exit(5);
}

TEST_F(NetFetch, MisformedServerOrPathIsACrashAlert)
{
    const std::string log = out + "alert_log.txt";
    EXPECT_EXIT(check_in_automation(log, "files.test/", "/ok/1", out + "x"), testing::ExitedWithCode(1), "");
    std::string text = TS_read_file(log);
    EXPECT_NE(text.find("net_check error! You have a dirchar at the end of the server name!\nYou should not!\n"
                        "Our convention is that a server name is simply a server name... with no slash!\n"
                        "files.test/\n(http:381)\n"),
              std::string::npos);
    EXPECT_EXIT(check_in_automation(log, "files.test", "ok/1", out + "x"), testing::ExitedWithCode(1), "");
    text = TS_read_file(log);
    EXPECT_NE(text.find("net_check error! You do not have a dirchar at the beginning of the directory name!\n"
                        "You should!\n"),
              std::string::npos);
    EXPECT_NE(text.find("ok/1\n(http:382)\n"), std::string::npos);
}

// Replies the fault server has no mode for, sent by the test itself: each failure names its case
// in the error report, where the error code alone would not tell them apart.
TEST_F(NetFetch, EachBrokenReplyNamesItsCaseInTheReport)
{
    struct broken {
        const char* reply;
        const char* failure;
    };
    const broken cases[] = {
        {"HELLO\r\n\r\n", "bad status line"},
        {"", "closed before the reply"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "header block cut short"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "bad chunk size"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n", "bad chunk end"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", "body cut short"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "unknown Transfer-Encoding"},
        // Not broken: an error without a body ends with its header block, the peer still there.
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", ""},
    };
    test_listener l;
    ASSERT_GT(l.port, 0);
    gNet._proxy_port_int = l.port;
    for (const broken& b : cases) {
        const size_t mark = log_mark();
        std::string server = "files.test", path = "/x", file = out + "broken";
        ASSERT_EQ(gNet.net_check(3, server, path, file), 0) << b.failure;
        const int peer = l.accept_one();
        ASSERT_GE(peer, 0) << b.failure;
        std::string request;
        char buf[4096];
        for (int i = 0; i < 2000 && request.find("\r\n\r\n") == std::string::npos; ++i) {
            ASSERT_EQ(gNet.net_check(3, server, path, file), 0) << b.failure;
            const ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) request.append(buf, (size_t)n);
            usleep(1000);
        }
        ASSERT_EQ(request.rfind("GET http://files.test/x HTTP/1.1\r\n", 0), 0u) << b.failure;
        ASSERT_EQ(send(peer, b.reply, strlen(b.reply), MSG_NOSIGNAL), (ssize_t)strlen(b.reply));
        if (*b.failure) close(peer);
        EXPECT_EQ(poll_n(3, server, path, file, 2000), 2) << b.failure;
        const std::string report = log_since(mark);
        if (!*b.failure) {
            close(peer);
            EXPECT_EQ(report, error_report(file, "files.test", "/x", 1, 1, 0, 3, 0, "Not Found (#404)"));
            EXPECT_EQ(TS_sh("test -f '" + file + "' && wc -c < '" + file + "'"), "0\n");
            continue;
        }
        EXPECT_EQ(report.rfind("HTTP Error for " + file + "\n", 0), 0u) << report;
        EXPECT_NE(report.find("   failure    =" + std::string(b.failure) + "\n\n"), std::string::npos) << report;
    }
}

// Writes to the file named in gSilentWriteTarget take nothing and name no error, as a file system
// may answer; closing the one in gEioCloseTarget reports EIO, as a network file system does for
// writes it could not store. Every other call of the process goes through as usual.
static std::string gSilentWriteTarget, gEioCloseTarget;
static bool is_file(int fd, const std::string& path)
{
    char target[4096];
    const ssize_t len = path.empty() ? 0 : readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return len > 0 && std::string(target, (size_t)len) == path;
}
extern "C" ssize_t write(int fd, const void* data, size_t n)
{
    return is_file(fd, gSilentWriteTarget) ? 0 : syscall(SYS_write, fd, data, n);
}
extern "C" int close(int fd)
{
    static const auto real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const bool eio = is_file(fd, gEioCloseTarget);
    const int r = real_close(fd);
    if (eio) errno = EIO;
    return eio ? -1 : r;
}

TEST_F(NetFetch, WriteFailingWithoutAnErrorNumberReportsTheWriteFileCode)
{
    char real[4096];
    ASSERT_NE(realpath(out.c_str(), real), nullptr);
    const std::string file = std::string(real) + "/silent.bin";
    gSilentWriteTarget = file;
    const size_t mark = log_mark();
    const int r = fetch(3, "files.test", "/ok/100", file);
    gSilentWriteTarget.clear();
    EXPECT_EQ(r, 2);
    EXPECT_EQ(log_since(mark), error_report(file, "files.test", "/ok/100", 1, 1, 1, 3, 20010, "OK (#200)",
                                            "output file failed"));
    EXPECT_EQ(TS_read_file(file), "");
    // A file whose close fails holds no finished download: the local error, as for a write.
    gEioCloseTarget = file;
    EXPECT_EQ(fetch(3, "files.test", "/ok/100", file), 2);
    gEioCloseTarget.clear();
    EXPECT_EQ(gNet.local_error(3), EIO);
}

// ---------------------------------------------------------------------------------------------
// Reuse and chunk framing against replies that only the rules themselves tell apart: a server
// that keeps an HTTP/1.0 connection open without saying so, and chunk-size lines with junk.

TEST_F(NetFetch, HttpTenWithoutKeepAliveIsNotReusedThoughTheServerStaysOpen)
{
    EXPECT_EQ(fetch(3, "files.test", "/http10open/100", out + "a"), 1);
    EXPECT_EQ(TS_read_file(out + "a"), pattern(100));
    EXPECT_EQ(fetch(3, "files.test", "/http10open/7", out + "b"), 1);
    EXPECT_EQ(TS_read_file(out + "b"), pattern(7));
    EXPECT_EQ(fetch(3, "files.test", "/ok/5", out + "c"), 1);
    // The server would have answered each on the connection before; every request opened its own.
    const std::vector<int> c = conns();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NE(c[0], c[1]);
    EXPECT_NE(c[1], c[2]);
}

TEST_F(NetFetch, ChunkSizeLineWithJunkAfterTheDigitsFailsAndStoresNothing)
{
    // A blank or a tab after the digits may only lead to an extension: "5 garbage" is no size 5.
    for (const char* junk : {"x", "garbage", "%20garbage", "%09x", "%20%20"}) {
        SCOPED_TRACE(junk);
        const std::string path = std::string("/badchunk/5/") + junk, f = out + junk;
        const size_t mark = log_mark();
        EXPECT_EQ(fetch(3, "files.test", path, f), 2);
        const std::string log = log_since(mark);
        EXPECT_EQ(TS_count(log, "HTTP Error for " + f + "\n"), 1);
        EXPECT_EQ(TS_count(log, "   GetOSErr   =20008\n"), 1);
        EXPECT_EQ(TS_read_file(f), ""); // none of the five body bytes
        EXPECT_EQ(gNet.connections[3], nullptr);
    }
    // The same reply with an extension after the digits is a good one.
    EXPECT_EQ(fetch(3, "files.test", "/badchunk/5/;name=value", out + "ext"), 1);
    EXPECT_EQ(TS_read_file(out + "ext"), pattern(5));
    EXPECT_EQ(fetch(3, "files.test", "/badchunk/5/%20%09;name=value", out + "blank-ext"), 1);
    EXPECT_EQ(TS_read_file(out + "blank-ext"), pattern(5));
    const std::vector<int> c = conns(); // one request each, the good replies on one connection
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[5], c[6]);
}

// ---------------------------------------------------------------------------------------------
// Limits of one request: the most body bytes it may bring, and the least average rate of a body
// that has lasted ten minutes.

TEST_F(NetFetch, BodyPastItsLimitFailsAtOnceWhateverItsFraming)
{
    struct Case {
        const char* path;
        int64_t limit;
        int result;
        int64_t most_written; // the local file holds at most this much
    };
    const Case cases[] = {{"/ok/5000", 5000, 1, 5000},          // exactly the limit is fine
                          {"/ok/5000", 4999, 2, 0},             // announced past it: not a byte
                          {"/chunked/5000", 4999, 2, 4999},     // chunks add up past it
                          {"/nolen/300000", 100000, 2, 100000}, // no length, and more than allowed
                          {"/endlesschunk", 200000, 2, 200000}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string f = out + "limit" + std::to_string(n++);
        const size_t mark = log_mark();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch(3, "files.test", c.path, f, c.limit), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        const std::string got = TS_read_file(f);
        EXPECT_LE((int64_t)got.size(), c.most_written);
        EXPECT_EQ(got, pattern(got.size()));
        const std::string log = log_since(mark);
        if (c.result == 1) {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(TS_count(log, "HTTP Error for " + f + "\n"), 1);
        EXPECT_EQ(TS_count(log, "   GetOSErr   =20008\n"), 1);
        EXPECT_EQ(TS_count(log, "   failure    =body larger than allowed\n\n"), 1);
        EXPECT_EQ(gNet.local_error(3), 0); // the server's fault, not the disk's
    }
}

// One byte every 20 ms of real time; the frame clock moves 50 s between bytes, so each byte is
// progress within the sixty seconds and the body's average stays far below 1 KiB/s.
TEST_F(NetFetch, TricklingBodyFailsAfterTenMinutesBelowOneKilobyteASecond)
{
    expect_too_slow("/slow/100000/20", 1);
    // Past 1 KiB in all, 1500 bytes a step (about 30 a second), it is too slow all the same.
    expect_too_slow("/slow/1000000/0", 1500);
}

void NetFetch::expect_too_slow(std::string path, int64_t step)
{
    std::string server = "files.test", file = out + "slow.bin";
    gTimer.hl_timer_real_time = 1000.0f;
    auto wait_for_byte = [&](int64_t after) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            if (gNet.net_check(9, server, path, file) != 0) return false;
            if (gNet.connections[9] && gNet.connections[9]->bytes_received >= after + step) return true;
            usleep(1000);
        }
        return false;
    };
    ASSERT_EQ(gNet.net_check(9, server, path, file), 0);
    ASSERT_TRUE(wait_for_byte(0));
    const float begun = gNet.connections[9]->body_start;
    EXPECT_EQ(begun, 1000.0f);
    for (int t = 50; t <= 550; t += 50) {
        gTimer.hl_timer_real_time = begun + (float)t;
        ASSERT_TRUE(wait_for_byte(gNet.connections[9]->bytes_received)) << t;
    }
    gTimer.hl_timer_real_time = begun + 599.5f;
    EXPECT_EQ(gNet.net_check(9, server, path, file), 0); // not yet ten minutes
    EXPECT_EQ(gNet.connections[9]->bytes_received > 1024, step > 1);
    const size_t mark = log_mark();
    gTimer.hl_timer_real_time = begun + 600.5f;
    int r = 0;
    for (int i = 0; i < 100 && r == 0; ++i) r = gNet.net_check(9, server, path, file);
    EXPECT_EQ(r, 2);
    const std::string log = log_since(mark);
    EXPECT_EQ(log.rfind("Timeout for " + file + "\n   server     =files.test\n   file       =" + path +
                            "\n   failure    =too slow: ",
                        0),
              0u)
        << log;
    EXPECT_EQ(TS_count(log, " bytes in 600 s\n\n"), 1) << log;
    EXPECT_EQ(gNet.connections[9], nullptr);
}
