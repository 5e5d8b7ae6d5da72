#pragma once
#include <string>

struct CrashReportState;
class HTTPTransfer;

inline constexpr char kSubmissionBoundary[] = "---------------------------7d3e1f30eec";

// The multipart form: the application's extra fields by name, then "prod", "version",
// "usertext", "errortitle" and "errortext".
std::string BuildSubmissionBody(const CrashReportState& state);
// The whole POST to the report server, head and body.
std::string BuildSubmissionRequest(const CrashReportState& state);

// Hands the request to the transfer, whose worker sends it; Retry calls this again and sends
// the same bytes.
void StartSubmission(const CrashReportState& state, HTTPTransfer& transfer);

enum class SubmissionProgress { Running, Finished, Failed };
// One look of the progress window at the transfer: still running; finished (done or aborted);
// or failed, after which the transfer is reset for a retry.
SubmissionProgress CheckSubmission(HTTPTransfer& transfer);
