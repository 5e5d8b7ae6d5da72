// A report server's answer is outside data: whatever the bytes, the response reader ends in a
// state, keeps within its limits, and reads the same however the bytes are cut into receives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/HTTPResponse.h"

namespace {

HTTPResponseParser::State ReadInPieces(HTTPResponseParser& parser, const char* bytes, size_t size, size_t piece) {
    for (size_t at = 0; at < size; at += piece) parser.Feed(bytes + at, std::min(piece, size - at));
    return parser.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the rest is cut, as a connection would deliver it.
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    HTTPResponseParser whole;
    whole.Feed(bytes, length);
    const HTTPResponseParser::State wholeState = whole.Finish();
    HTTPResponseParser cut;
    const HTTPResponseParser::State cutState = ReadInPieces(cut, bytes, length, piece);

    if (wholeState == HTTPResponseParser::State::Header || wholeState == HTTPResponseParser::State::Body) std::abort();
    if (whole.GetContent().size() > HTTPResponseParser::kMaxContentLength) std::abort();
    if (whole.GetContent().size() > length) std::abort();
    // A line may only fail as too long in one reading and not the other when it straddles the
    // limit; everything else must agree.
    const bool lengthLimit = whole.GetError().find("longer than") != std::string::npos ||
                             cut.GetError().find("longer than") != std::string::npos;
    if (!lengthLimit) {
        if (wholeState != cutState || whole.GetStatus() != cut.GetStatus() || whole.GetContent() != cut.GetContent()) {
            std::abort();
        }
    }
    return 0;
}
