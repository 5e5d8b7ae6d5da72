/*
 * Runs one request on a worker thread: the calling thread splits the server's URL and starts the
 * worker, which connects, sends, feeds received bytes to the parser and leaves a result code. The
 * plain fields have no lock, so they may be changed only while no worker runs; Reset ensures that
 * by stopping and joining it. The atomics link the two threads: m_stop asks the worker to end,
 * m_result tells how it ended, and m_running goes false last.
 */
#include "app/HTTPTransfer.h"

#include <algorithm>

#include "app/CrashReporter.h"
#include "app/HTTPResponse.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"
#include "platform/Threads.h"

HTTPTransfer gHTTPTransfer;

namespace {

// gHTTPTransfer, defined above, takes an id from this counter in its constructor. That works
// because the atomic is constant-initialized, which comes before constructors that run at
// start-up.
std::atomic<int> gNextTransferId{0};

// The longest a socket wait goes without looking at m_stop, so about the delay an Abort can meet
// there.
constexpr int kWaitSliceMs = 100;
constexpr int kPollMs = 20;
constexpr size_t kReceiveSize = 256;

}  // namespace

HTTPTransfer::HTTPTransfer() : m_transferId(gNextTransferId++) {}

HTTPTransfer::~HTTPTransfer() {
    // Abort only raises flags. The join must follow, because destroying a thread object that is
    // still joinable ends the program.
    Abort();
    JoinWorker();
}

void HTTPTransfer::SendRequest(const std::string& request) {
    // PrepareTarget clears m_request through Reset, so the request is stored after it, and before
    // the worker that reads it starts.
    PrepareTarget();
    m_request = request;
    StartWorker();
}

void HTTPTransfer::PrepareTarget() {
    // Ends a running worker first, since it reads the host, port and request without a lock. Reset
    // takes one id and the next line another, so ids tell transfers apart but do not count them.
    Reset();
    m_transferId = gNextTransferId++;
    m_url = GetReportServer();
    m_stop = false;
    m_abortRequested = false;
    m_result = kResultPending;
    m_content.clear();
    m_port = 80;
    m_scheme.clear();

    std::string rest = m_url;
    const size_t slashes = rest.find("//");
    if (slashes != std::string::npos) {
        // The character before the slashes is the colon: with a scheme of four letters they are at
        // 5, and 5 - 1 keeps just the letters. Slashes at 0 give an empty scheme.
        m_scheme = rest.substr(0, slashes > 0 ? slashes - 1 : 0);
        rest = rest.substr(slashes + 2);
    }
    const size_t slash = rest.find('/');
    m_host = rest.substr(0, slash);
    m_path = slash == std::string::npos ? "/" : rest.substr(slash);
    // The port is cut off so that the host lookup gets the bare name: "host:8080" leaves "host"
    // and 8080.
    const size_t colon = m_host.find(':');
    if (colon != std::string::npos) {
        int port = 0;
        for (size_t i = colon + 1; i < m_host.size() && m_host[i] >= '0' && m_host[i] <= '9'; ++i) {
            // Past any real port: the connection is refused either way, without wrapping round
            // to another port.
            port = std::min(port * 10 + (m_host[i] - '0'), 100000);
        }
        m_port = port;
        m_host.resize(colon);
    }
}

// The worker starts whether or not an application object exists: the reporter's submission runs
// while one does, and a transfer that never starts could only be aborted.
void HTTPTransfer::StartWorker() {
    // Assigning to a thread object that is still joinable ends the program, so a finished worker
    // is joined first. The flags go up before the start, or WaitForCompletion could return while
    // the worker has yet to run.
    JoinWorker();
    m_running = true;
    m_alive = true;
    m_worker = platform::StartThread("transfer", [this] { Worker(); });
}

void HTTPTransfer::Abort() {
    m_stop = true;
    m_abortRequested = true;
}

void HTTPTransfer::Reset() {
    if (m_alive) {
        Abort();
        WaitForCompletion();
    }
    // A worker that ended by itself is still joinable, and the join must come before the fields it
    // used are cleared.
    JoinWorker();
    m_transferId = gNextTransferId++;
    m_result = kResultIdle;
    m_content.clear();
    m_url.clear();
    m_request.clear();
    m_path.clear();
    m_stop = false;
    m_abortRequested = false;
}

void HTTPTransfer::WaitForCompletion() {
    while (m_running) platform::SleepMs(kPollMs);
}

void HTTPTransfer::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

void HTTPTransfer::Fail(int code) {
    int pending = kResultPending;
    // Only a pending result is replaced, so the first failure is the one reported.
    m_result.compare_exchange_strong(pending, code);
    m_stop = true;
}

bool HTTPTransfer::WaitOnSocket(platform::TcpSocket& socket, bool forRead, bool forWrite) {
    for (;;) {
        // A stop returns true, so callers must test m_stop before they go on; false would make
        // them report a connection or socket failure.
        if (m_stop) return true;
        switch (socket.Wait(forRead, forWrite, kWaitSliceMs)) {
            case platform::TcpSocket::WaitResult::Ready: return true;
            case platform::TcpSocket::WaitResult::Failed: return false;
            case platform::TcpSocket::WaitResult::TimedOut: break;
        }
    }
}

void HTTPTransfer::Worker() {
    platform::TcpSocket socket;
    if (!socket.Open()) {
        Fail(kResultSocketFailed);
    } else if (!m_stop) {
        Transfer(socket);
    }
    socket.Close();
    // An abort replaces even a failure already noted. Otherwise the result is still pending only
    // if no Fail came, and that means done.
    if (m_abortRequested) {
        m_result = kResultAborted;
    } else {
        int pending = kResultPending;
        m_result.compare_exchange_strong(pending, kResultDone);
    }
    // Cleared after the socket is closed and the result set, so whoever waits on m_running then
    // finds the final code and content.
    m_alive = false;
    m_running = false;
}

void HTTPTransfer::Transfer(platform::TcpSocket& socket) {
    uint32_t address = 0;
    if (!platform::ResolveHost(m_host, address)) return Fail(kResultNoHost);
    if (!socket.StartConnect(address, m_port)) return Fail(kResultNoConnection);
    if (!WaitOnSocket(socket, false, true)) return Fail(kResultNoConnection);
    if (m_stop) return;
    // A failed connection attempt also ends the wait, so a ready socket alone does not prove a
    // connection.
    if (socket.ConnectError() != 0) return Fail(kResultNoConnection);

    while (!m_request.empty() && !m_stop) {
        if (!WaitOnSocket(socket, false, true)) return Fail(kResultSocketFailed);
        if (m_stop) break;
        const long sent = socket.Send(m_request.data(), m_request.size());
        if (sent == platform::TcpSocket::kWouldBlock) continue;
        if (sent <= 0) return Fail(kResultSendFailed);
        // Send may take only part of the request: of 1000 bytes with 600 sent, 400 stay for the
        // next round.
        m_request.erase(0, static_cast<size_t>(sent));
    }

    HTTPResponseParser response;
    char buffer[kReceiveSize];
    while (!m_stop) {
        if (!WaitOnSocket(socket, true, false)) return Fail(kResultSocketFailed);
        if (m_stop) break;
        const long received = socket.Receive(buffer, sizeof buffer);
        if (received == platform::TcpSocket::kWouldBlock) continue;
        if (received < 0) return Fail(kResultSocketFailed);
        // Receiving 0 bytes means the peer closed, which completes a body that is read until the
        // close.
        const HTTPResponseParser::State state =
            received == 0 ? response.Finish() : response.Feed(buffer, static_cast<size_t>(received));
        const std::string& status = response.GetStatus();
        // Looked at before the parser's state, so a 404 is reported as soon as its status line is
        // in, without waiting for its body or for an error in it.
        if (response.HasStatus() && status != "200") return Fail(status == "404" ? kResultNotFound : kResultBadStatus);
        if (state == HTTPResponseParser::State::Failed) return Fail(kResultBadResponse);
        if (state == HTTPResponseParser::State::Complete) {
            // Stored only for a complete response and before Worker sets the result, so a reader
            // that sees kResultDone has the whole body.
            m_content = response.GetContent();
            return;
        }
    }
}
