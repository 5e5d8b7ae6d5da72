/*
 * Runs HTTP transfers against small servers on the loopback interface and checks the result code
 * each exchange ends with. A transfer takes its target from the global report server setting, so
 * each test sets that first, then sends, waits and reads the code and content. The table covers
 * how a response body is delimited and rejected; the later tests cover resets, aborts, unreachable
 * servers, the splitting of the setting and large requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/CrashReporter.h"
#include "app/HTTPTransfer.h"
#include "support/LoopbackServer.h"

namespace {

// The transfer's target is the reporter's server setting; tests point it at their own server.
class ServerSetting {
public:
    // The setting holds for the lifetime of this object. Declared before the transfer, it is
    // destroyed after it, so the target does not change while the transfer exists.
    explicit ServerSetting(const std::string& server) { SetReportServer(server); }
    ~ServerSetting() { SetReportServer(""); }
};

const std::string kRequest = "GET / HTTP/1.1\r\nHost: here\r\nConnection: close\r\n\r\n";

// Blocks until the exchange has ended, so the code returned is the final one and not the pending
// one.
int RunTransfer(HTTPTransfer& transfer) {
    transfer.SendRequest(kRequest);
    transfer.WaitForCompletion();
    return transfer.GetResultCode();
}

struct ResponseCase {
    const char* name;
    std::string response;  // sent after the request was read; then the connection closes
    int code;
    std::string content;
};
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

// One mebibyte without a line break. It has to stay above the table, because globals in one source
// file are initialised in order and the table copies it.
const std::string kLongLine(1024 * 1024, 'x');

// Chunk sizes are hexadecimal: 1a announces the 26 letters. A transfer encoding other than
// identity is read as chunked, even gzip, while identity keeps "1a" as plain content up to the
// close. A body that ends before its announced length, such as 4 bytes of 10, is a bad response
// and not a short success.
const ResponseCase kResponseCases[] = {
    {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", HTTPTransfer::kResultDone, "hello"},
    {"until_close", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nall of it", HTTPTransfer::kResultDone, "all of it"},
    {"not_found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", HTTPTransfer::kResultNotFound, ""},
    {"server_error", "HTTP/1.1 500 Internal Server Error\r\n\r\n", HTTPTransfer::kResultBadStatus, ""},
    {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
     HTTPTransfer::kResultDone, "abcdefghijklmnopqrstuvwxyz"},
    {"chunk_extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n3;name=v\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
     HTTPTransfer::kResultDone, "abcde"},
    {"lower_case_chunked", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
     HTTPTransfer::kResultDone, "ok"},
    // The length ends the body: the bytes after it are not content.
    {"lower_case_length", "HTTP/1.1 200 OK\r\ncontent-length:  4\r\n\r\nfourMORE", HTTPTransfer::kResultDone, "four"},
    {"identity", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n1a\r\n", HTTPTransfer::kResultDone, "1a\r\n"},
    {"huge_chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nabc",
     HTTPTransfer::kResultBadResponse, ""},
    {"bad_chunk_size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc", HTTPTransfer::kResultBadResponse,
     ""},
    {"megabyte_header_line", "HTTP/1.1 200 OK\r\nX-Long: " + kLongLine + "\r\n\r\nbody",
     HTTPTransfer::kResultBadResponse, ""},
    {"cut_short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", HTTPTransfer::kResultBadResponse, ""},
    {"chunks_cut_short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", HTTPTransfer::kResultBadResponse,
     ""},
    {"no_status_line", "Hello there\r\n\r\nbody", HTTPTransfer::kResultBadResponse, ""},
    {"nothing", "", HTTPTransfer::kResultBadResponse, ""},
};

class HTTPTransferResponseTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(HTTPTransferResponseTest, EndsWithTheResultCode) {
    std::string request;
    {  // the server's thread ends before its request is read
        LoopbackServer server([&](LoopbackConnection& connection) {
            // The request is stored in a variable outside the block, so that it can be compared
            // once the server is gone.
            request = connection.ReadRequest();
            connection.Send(GetParam().response);
        });
        ServerSetting setting(server.Address());
        HTTPTransfer transfer;
        EXPECT_EQ(RunTransfer(transfer), GetParam().code);
        // Content is compared only for successful transfers; for the others the table's empty
        // string is not checked.
        if (GetParam().code == HTTPTransfer::kResultDone) {
            EXPECT_EQ(transfer.GetContent(), GetParam().content);
        }
    }
    EXPECT_EQ(request, kRequest);
}

INSTANTIATE_TEST_SUITE_P(Cases, HTTPTransferResponseTest, testing::ValuesIn(kResponseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HTTPTransferTest, AResetMidBodyIsAFailureNotSuccess) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.ReadRequest();
        // Sends 7 of the 100 announced bytes before the reset. An orderly close at such a point
        // gives kResultBadResponse in the table, whereas a reset has to be reported as a socket
        // failure.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart of");
        connection.Reset();
    });
    ServerSetting setting(server.Address());
    HTTPTransfer transfer;
    // The reset may arrive with the data or after it: either way the exchange failed.
    EXPECT_EQ(RunTransfer(transfer), HTTPTransfer::kResultSocketFailed);
}

TEST(HTTPTransferTest, AbortOfAStalledExchangeEndsItPromptly) {
    // The handler reads the request and then holds the connection open without answering, until
    // the server is stopping. The transfer is thus left waiting for a response.
    LoopbackServer server([&](LoopbackConnection& connection) {
        connection.ReadRequest();
        while (!server.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ServerSetting setting(server.Address());
    HTTPTransfer transfer;
    transfer.SendRequest(kRequest);
    // Gives the transfer time to reach that wait; the pending code then shows that it has not
    // ended by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultPending);
    const auto start = std::chrono::steady_clock::now();
    transfer.Abort();
    transfer.WaitForCompletion();
    // Without the abort the wait would last as long as the server stays silent, so the time limit
    // is what shows that Abort interrupts it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultAborted);
    // Reset goes back to idle, and a finished transfer can run again.
    transfer.Reset();
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultIdle);
}

TEST(HTTPTransferTest, AbortOfAStalledConnectEndsItPromptly) {
    // A listener whose queue is full drops further connection requests, so the next connect
    // stalls as one to a silent host would, without leaving this machine.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // The address was bound with port 0, so the system picks a free port, and getsockname
    // afterwards reads back which one. The backlog of 0 keeps the queue as short as possible.
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    // Nothing accepts these connections, so they occupy the queue. The sockets are non-blocking
    // because a connect that finds the queue full would otherwise hold up the test itself.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), size);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // The port is in network byte order and has to be converted before it is written as text.
    ServerSetting setting("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    HTTPTransfer transfer;
    transfer.SendRequest(kRequest);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Pending after 300 ms means that the connect is still stalled, so the abort below meets that
    // stage and not an answered or refused connection.
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultPending);
    const auto start = std::chrono::steady_clock::now();
    transfer.Abort();
    transfer.WaitForCompletion();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultAborted);
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(HTTPTransferTest, UnreachableServersGiveTheirCodes) {
    // The closed port refuses the connection, while names under .invalid are reserved and never
    // resolve, so the first has a host but no connection and the others have no host. The last
    // port is 65536 + 80: cut to 16 bits it would become port 80.
    const struct {
        std::string server;
        int code;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()), HTTPTransfer::kResultNoConnection},
        {"reports.example.invalid", HTTPTransfer::kResultNoHost},
        {"reports.example.invalid:8080/path", HTTPTransfer::kResultNoHost},
        {"", HTTPTransfer::kResultNoHost},
        // A port past 65535 never wraps round to another one.
        {"127.0.0.1:65616", HTTPTransfer::kResultNoConnection},
    };
    for (const auto& c : cases) {
        ServerSetting setting(c.server);
        HTTPTransfer transfer;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunTransfer(transfer), c.code) << c.server;
        // Failing has to be quick as well as correct; each case gets five seconds at most.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.server;
    }
}

TEST(HTTPTransferTest, PrepareTargetSplitsTheServerSetting) {
    // Without a port the setting means 80, and without a path "/". A port is read from its leading
    // digits, so "12ab" gives 12 and an empty one gives 0. The scheme is split off and does not
    // become part of the host.
    const struct {
        std::string server, scheme, host;
        int port;
        std::string path;
    } cases[] = {
        {"host:8080/path", "", "host", 8080, "/path"},
        {"host", "", "host", 80, "/"},
        {"http://host.example/a/b", "http", "host.example", 80, "/a/b"},
        {"host:", "", "host", 0, "/"},
        {"host:12ab/x", "", "host", 12, "/x"},
    };
    for (const auto& c : cases) {
        ServerSetting setting(c.server);
        HTTPTransfer transfer;
        // PrepareTarget gives the transfer a new id and makes it pending without a request having
        // been sent, so the old id is kept here for comparison. Reset then brings it back to idle.
        const int id = transfer.GetTransferId();
        transfer.PrepareTarget();
        EXPECT_EQ(transfer.GetScheme(), c.scheme) << c.server;
        EXPECT_EQ(transfer.GetHost(), c.host) << c.server;
        EXPECT_EQ(transfer.GetPort(), c.port) << c.server;
        EXPECT_EQ(transfer.GetPath(), c.path) << c.server;
        EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultPending);
        EXPECT_NE(transfer.GetTransferId(), id);
        transfer.Reset();
        EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultIdle);
    }
}

TEST(HTTPTransferTest, ALongRequestIsSentWhole) {
    std::string request;
    // Three mebibytes are more than a socket normally takes in one call, so the transfer has to go
    // on sending until the rest is out.
    const std::string body(3 * 1024 * 1024, 'b');
    const std::string sent = "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    {
        LoopbackServer server([&](LoopbackConnection& connection) {
            request = connection.ReadRequest();
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
        ServerSetting setting(server.Address());
        HTTPTransfer transfer;
        transfer.SendRequest(sent);
        transfer.WaitForCompletion();
        EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultDone);
    }
    // Compares inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of
    // text.
    EXPECT_TRUE(request == sent) << "the server received " << request.size() << " of " << sent.size() << " bytes";
}

}  // namespace
