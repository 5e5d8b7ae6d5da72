#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace platform {
class TcpSocket;
}

// Sends one request, head and body as the caller built it, to the report server over a plain TCP
// connection on a worker thread, and collects the response body. Progress is a small result code
// that a window can poll.
class HTTPTransfer {
public:
    enum ResultCode : int {
        kResultDone = 0,           // the exchange ended without any of the codes below
        kResultIdle = 1,           // after construction and after Reset
        kResultPending = 2,        // prepared, the worker runs
        kResultNotFound = 3,       // the server answered status 404
        kResultBadStatus = 4,      // a status other than 200 and 404
        kResultAborted = 5,        // Abort
        kResultSocketFailed = 6,   // no socket, a failed wait, or the connection broke while receiving
        kResultNoHost = 7,         // the host name could not be resolved
        kResultNoConnection = 8,   // the connection could not be made
        kResultSendFailed = 9,     // sending failed
        kResultBadResponse = 10,   // the response could not be read (see HTTPResponseParser)
    };

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    void SendRequest(const std::string& request);
    void PrepareTarget();
    void StartWorker();
    void Abort();
    void Reset();
    void WaitForCompletion();
    int GetResultCode() const { return m_result.load(); }

    // Valid once the result is no longer pending.
    const std::string& GetContent() const { return m_content; }
    const std::string& GetScheme() const { return m_scheme; }
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    const std::string& GetPath() const { return m_path; }
    int GetTransferId() const { return m_transferId; }

private:
    void Worker();
    void Transfer(platform::TcpSocket& socket);
    // Waits until the socket is ready or the stop flag is set; false when waiting failed.
    bool WaitOnSocket(platform::TcpSocket& socket, bool forRead, bool forWrite);
    void Fail(int code);
    void JoinWorker();

    int m_transferId = 0;
    std::string m_request;
    std::string m_url;
    std::string m_scheme;
    std::string m_host;
    int m_port = 80;
    std::string m_path;
    std::string m_content;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_abortRequested{false};
    std::atomic<int> m_result{kResultIdle};
    std::thread m_worker;
};

// The crash reporter's transfer.
extern HTTPTransfer gHTTPTransfer;
