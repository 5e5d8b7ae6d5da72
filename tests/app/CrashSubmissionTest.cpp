/*
 * Covers what happens after a crash report has been built: sending it to a server and carrying it
 * to the report process. The submission tests run a real HTTPTransfer against a loopback server,
 * with StartSubmission to begin and CheckSubmission polled until it stops saying Running. The
 * process tests turn a CrashReportState into arguments and back, and run the report process in
 * place with a fake clipboard and windows that write to a log. The report server is a process-wide
 * setting, so tests that change it clear it at the end.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/CrashReportProcess.h"
#include "app/CrashReporter.h"
#include "app/CrashSubmission.h"
#include "app/CrashWindows.h"
#include "app/HTTPTransfer.h"
#include "platform/FakeClipboard.h"
#include "support/LoopbackServer.h"

namespace {

// The contents are picked to expose careless handling: "%%" would shrink if the report were used
// as a format string, the two bytes after "caf" are UTF-8 and must pass unchanged, and the fields
// are listed out of order although the form sends alpha before zeta.
CrashReportState SampleState() {
    CrashReportState state;
    state.report = "Exception: Access Violation\r\n100%% sure: caf\xC3\xA9\r\n";
    state.title = "Exception at 0001:00000010";
    state.application = true;
    state.product = "Corvane Brindell";
    state.version = "1.0";
    state.userText = "It crashed when I sold a shelf.";
    state.fields = {{"zeta", "last"}, {"alpha", "first"}};
    return state;
}

// The form as the report server expects it, written out by hand.
const std::string kExpectedBody =
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\nfirst\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"zeta\"\r\n\r\nlast\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nCorvane Brindell\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.0\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\n"
    "It crashed when I sold a shelf.\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\n"
    "Exception at 0001:00000010\r\n"
    "-----------------------------7d3e1f30eec\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\n"
    "Exception: Access Violation\r\n100%% sure: caf\xC3\xA9\r\n\r\n"
    "-----------------------------7d3e1f30eec--\r\n";

// Content-Length is counted from the handwritten body, so a request that differs in length from it
// fails here too. The Host line carries the server's address as given.
std::string ExpectedRequest(const std::string& server) {
    return "POST /plenor_error.php HTTP/1.1\r\n"
           "Content-Type: multipart/form-data; boundary=---------------------------7d3e1f30eec\r\n"
           "User-Agent: Mozilla/4.0 (compatible; Zimbel)\r\n"
           "Host: " +
           server + "\r\nContent-Length: " + std::to_string(kExpectedBody.size()) + "\r\nConnection: close\r\n\r\n" +
           kExpectedBody;
}

// Returns the first answer other than Running. A failed check also resets the transfer, so the
// answer has to be kept from this call and cannot be asked for again.
SubmissionProgress WaitForSubmission(HTTPTransfer& transfer) {
    for (;;) {
        const SubmissionProgress progress = CheckSubmission(transfer);
        if (progress != SubmissionProgress::Running) return progress;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(CrashSubmissionTest, TheServerReceivesTheFormByteForByteAndRetrySendsItAgain) {
    std::vector<std::string> requests;
    std::string address;
    {  // the server's thread ends before its requests are read
        LoopbackServer server([&](LoopbackConnection& connection) {
            // The request is stored before the reply is chosen, so the size is 1 during the first
            // attempt, which gets the 500, and 2 during the retry.
            requests.push_back(connection.ReadRequest());
            // The first attempt fails, as a busy server would.
            connection.Send(requests.size() == 1 ? "HTTP/1.1 500 Busy\r\n\r\n" : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
        CrashReportState state = SampleState();
        state.server = server.Address();
        SetReportServer(state.server);
        HTTPTransfer transfer;

        StartSubmission(state, transfer);
        EXPECT_EQ(WaitForSubmission(transfer), SubmissionProgress::Failed);
        EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultIdle);  // reset for the retry
        // The same transfer object is used again, which works because the failed check returned it
        // to idle.
        StartSubmission(state, transfer);
        EXPECT_EQ(WaitForSubmission(transfer), SubmissionProgress::Finished);
        SetReportServer("");
        // The address is copied out because the server is gone by the time the Host lines are
        // compared.
        address = server.Address();
    }
    // Both requests must be there before they are indexed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], ExpectedRequest(address));
    EXPECT_EQ(requests[1], requests[0]);
}

TEST(CrashSubmissionTest, AnAbortedSubmissionIsFinished) {
    LoopbackServer server([&](LoopbackConnection& connection) {
        // The request is read but not answered while the server runs, so the transfer cannot end
        // by itself before Abort.
        connection.ReadRequest();
        while (!server.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    CrashReportState state = SampleState();
    state.server = server.Address();
    SetReportServer(state.server);
    HTTPTransfer transfer;
    StartSubmission(state, transfer);
    EXPECT_EQ(CheckSubmission(transfer), SubmissionProgress::Running);
    transfer.Abort();
    // An abort counts as Finished, unlike the 500 reply above, which counts as Failed and can be
    // retried.
    EXPECT_EQ(WaitForSubmission(transfer), SubmissionProgress::Finished);
    SetReportServer("");
}

TEST(CrashReportProcessTest, TheArgumentsCarryTheWholeState) {
    CrashReportState state = SampleState();
    state.reportPath = "/tmp/a b/crash.txt";
    state.reportWritten = true;
    state.server = "reports.example:8080";
    // Arguments have the form name=value, so an '=' inside a field's name or its value would be
    // cut in the wrong place if it were not handled.
    state.fields["with=equals"] = "a=b";
    state.userText.clear();  // the user has not written it yet
    CrashReportState back;
    std::string error;
    ASSERT_TRUE(ParseCrashReportArguments(CrashReportArguments(state), back, error)) << error;
    EXPECT_EQ(back.reportPath, state.reportPath);
    EXPECT_TRUE(back.reportWritten);
    EXPECT_EQ(back.report, state.report);
    EXPECT_EQ(back.title, state.title);
    EXPECT_TRUE(back.application);
    EXPECT_EQ(back.product, state.product);
    EXPECT_EQ(back.version, state.version);
    EXPECT_EQ(back.server, state.server);
    EXPECT_EQ(back.fields, state.fields);
    // Equal state, equal submission.
    EXPECT_EQ(BuildSubmissionRequest(back), BuildSubmissionRequest(state));
}

TEST(CrashReportProcessTest, CopiesTheReportAndSaysWhereItWasWritten) {
    CrashReportState state = SampleState();
    state.reportPath = "/data/crash.txt";
    state.reportWritten = true;
    state.server = "reports.example";
    platform::FakeClipboard clipboard;
    std::ostringstream log;
    // The windows write into log, which therefore has to be declared before them and outlive them.
    auto windows = MakeLoggingCrashWindows(log);
    EXPECT_EQ(RunCrashReportProcess(CrashReportArguments(state), *windows, clipboard), 0);
    EXPECT_EQ(clipboard.text, state.report);
    EXPECT_EQ(log.str(), "The crash report was written to /data/crash.txt\n");
    // The process takes the server from its arguments and makes it the current one, which a later
    // submission relies on.
    EXPECT_EQ(GetReportServer(), "reports.example");
    SetReportServer("");

    // Without an application object the clipboard is left alone; an unwritten report is shown.
    state.application = false;
    state.reportWritten = false;
    clipboard.text.clear();
    // Emptied so that the next comparison sees the second run's output alone.
    log.str("");
    EXPECT_EQ(RunCrashReportProcess(CrashReportArguments(state), *windows, clipboard), 0);
    EXPECT_EQ(clipboard.text, "");
    EXPECT_EQ(log.str(), "The crash report could not be written to /data/crash.txt:\n" + state.report + "\n");
    SetReportServer("");
}

TEST(CrashReportProcessTest, RefusesArgumentsItDoesNotKnow) {
    CrashReportState state;
    std::string error;
    // The first argument is well formed, so the refusal and its message must come from the second.
    EXPECT_FALSE(ParseCrashReportArguments({"report=x", "bogus"}, state, error));
    EXPECT_EQ(error, "crash report: argument without '=': bogus");
    // This one has its '=' and is refused for its name alone.
    EXPECT_FALSE(ParseCrashReportArguments({"colour=red"}, state, error));
    EXPECT_EQ(error, "crash report: unknown argument 'colour'");
}

}  // namespace
