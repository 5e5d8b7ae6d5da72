/*
 * Turns the state of a crash report into one multipart form POST and follows its sending. The body
 * is built first, because the head has to state its length, and the joined text then goes to the
 * transfer in a single call. After that the caller polls, and each poll maps the transfer's result
 * code to one of three outcomes. Nothing is kept here between calls.
 */
#include "app/CrashSubmission.h"

#include "app/CrashReportProcess.h"
#include "app/HTTPTransfer.h"

namespace {

void AppendField(std::string& body, const std::string& name, const std::string& value) {
    // The boundary constant lacks the two leading hyphens of a delimiter line, so they are added
    // here. The empty line ends the part's head, and the line break after the value belongs to the
    // next delimiter.
    body += std::string("--") + kSubmissionBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n" +
            "\r\n" + value + "\r\n";
}

}  // namespace

std::string BuildSubmissionBody(const CrashReportState& state) {
    std::string body;
    for (const auto& [name, value] : state.fields) AppendField(body, name, value);
    AppendField(body, "prod", state.product);
    AppendField(body, "version", state.version);
    AppendField(body, "usertext", state.userText);
    AppendField(body, "errortitle", state.title);
    AppendField(body, "errortext", state.report);
    // Two more hyphens after the boundary mark the end of the form.
    body += std::string("--") + kSubmissionBoundary + "--\r\n";
    return body;
}

std::string BuildSubmissionRequest(const CrashReportState& state) {
    const std::string body = BuildSubmissionBody(state);
    return std::string("POST /plenor_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=") +
           kSubmissionBoundary + "\r\nUser-Agent: Mozilla/4.0 (compatible; Zimbel)\r\n" + "Host: " + state.server +
           "\r\n" + "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n" + "\r\n" + body;
}

void StartSubmission(const CrashReportState& state, HTTPTransfer& transfer) {
    transfer.SendRequest(BuildSubmissionRequest(state));
}

SubmissionProgress CheckSubmission(HTTPTransfer& transfer) {
    switch (transfer.GetResultCode()) {
        case HTTPTransfer::kResultIdle:
        case HTTPTransfer::kResultPending: return SubmissionProgress::Running;
        case HTTPTransfer::kResultDone:
        case HTTPTransfer::kResultAborted: return SubmissionProgress::Finished;
        // Any code not listed above counts as a failure, a newly added one included.
        default: transfer.Reset(); return SubmissionProgress::Failed;
    }
}
