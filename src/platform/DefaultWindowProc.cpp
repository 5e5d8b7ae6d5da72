/*
 * Gives unhandled window messages their fixed results and moves a close along by posting the next
 * message, never by calling the window procedure.
 */
#include "platform/DefaultWindowProc.h"

namespace platform {

int64_t DefaultWindowProc(Window& window, const Message& message) {
    switch (message.id) {
        case WM_SYSKEYDOWN:
            if (message.wParam == static_cast<uint64_t>(VK_F4) && (message.lParam & (int64_t{1} << 29))) {
                window.PostMessage(Message{message.window, WM_SYSCOMMAND, SC_CLOSE, 0});
            }
            return 0;
        case WM_SYSCOMMAND:
            // Windows keeps the low four bits for itself: 0xF063 still counts as SC_CLOSE, 0xF060.
            if ((message.wParam & 0xFFF0) == SC_CLOSE) window.PostMessage(Message{message.window, WM_CLOSE, 0, 0});
            return 0;
        case WM_QUERYOPEN:
            return 1;
        default:
            return 0;
    }
}

}  // namespace platform
