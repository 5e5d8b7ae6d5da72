/*
 * Replaces the report windows with text on a stream. It names the report file or, when that could
 * not be written, prints the whole report so that its text is not lost.
 */
#include "app/CrashWindows.h"

#include "app/CrashReportProcess.h"

namespace {

class LoggingCrashWindows final : public CrashWindows {
public:
    explicit LoggingCrashWindows(std::ostream& out) : m_out(out) {}

    void Run(CrashReportState& state) override {
        if (state.reportWritten) {
            m_out << "The crash report was written to " << state.reportPath << "\n";
        } else {
            m_out << "The crash report could not be written to " << state.reportPath << ":\n" << state.report << "\n";
        }
        m_out.flush();
    }

private:
    // A reference, not a copy: the stream must outlive this object.
    std::ostream& m_out;
};

}  // namespace

std::unique_ptr<CrashWindows> MakeLoggingCrashWindows(std::ostream& out) {
    return std::make_unique<LoggingCrashWindows>(out);
}
