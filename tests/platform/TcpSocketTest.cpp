/*
 * Checks host lookup and a non-blocking TCP client against a server on the loopback address. A
 * connection goes through Open, StartConnect and Wait, after which ConnectError tells whether it
 * succeeded. The failure tests cover a peer that resets and a port where nobody listens. Time
 * limits keep each loop and wait from running on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/TcpSocket.h"
#include "support/LoopbackServer.h"

namespace {

TEST(TcpSocketTest, ResolveHostReadsDottedAddressesAndRefusesInvalidNamesAtOnce) {
    const struct {
        const char* host;
        bool found;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"127.1", true, 0x7F000001},  // the short dotted form
        {"10.1.2.3", true, 0x0A010203},
        {"reports.example.invalid", false, 0},
        {"REPORTS.INVALID.", false, 0},
        {"invalid", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t address = 1;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::ResolveHost(c.host, address), c.found) << c.host;
        EXPECT_EQ(address, c.address) << c.host;
        // Names under .invalid are reserved never to resolve, so they can be refused without
        // waiting for a name server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << c.host;
    }
}

TEST(TcpSocketTest, SendingToAClosedConnectionFailsWithoutKillingTheProcess) {
    // The reset waits until the client has seen its connect complete: a reset that came first would
    // fail the wait instead of the sends.
    std::atomic<bool> connected{false};
    LoopbackServer server([&connected](LoopbackConnection& connection) {
        const auto start = std::chrono::steady_clock::now();
        while (!connected && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        connection.Reset();
    });
    platform::TcpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.StartConnect(0x7F000001, server.Port()));
    const auto waited = socket.Wait(false, true, 2000);
    // Set before the assertion, which returns on failure and would otherwise leave the server's
    // thread waiting out its five seconds.
    connected = true;
    ASSERT_EQ(waited, platform::TcpSocket::WaitResult::Ready);
    EXPECT_EQ(socket.ConnectError(), 0);
    // The server resets the connection; writing on must fail (SIGPIPE would end this test).
    const std::string block(64 * 1024, 'x');
    long result = 0;
    const auto start = std::chrono::steady_clock::now();
    // Early sends may still succeed, because data is accepted into the local buffer before the
    // reset has arrived; only repeated sending is sure to meet the error.
    while (result != -1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        socket.Wait(false, true, 100);
        result = socket.Send(block.data(), block.size());
    }
    EXPECT_EQ(result, -1);
}

TEST(TcpSocketTest, ARefusedConnectionShowsAsAFailedWait) {
    platform::TcpSocket socket;
    ASSERT_TRUE(socket.Open());
    // The system may refuse a loopback connection during the call itself or only afterwards, and
    // both are correct.
    if (!socket.StartConnect(0x7F000001, LoopbackServer::ClosedPort())) return;  // refused at once
    EXPECT_EQ(socket.Wait(false, true, 2000), platform::TcpSocket::WaitResult::Failed);
}

}  // namespace
