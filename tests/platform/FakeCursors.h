#pragma once
#include <vector>

#include "platform/Cursor.h"

namespace platform {

// Records the shapes set; images are accepted unless `imagesWork` is cleared.
class FakeCursors final : public Cursors {
public:
    std::vector<CursorShape> shapes;
    int images = 0;
    bool imagesWork = true;

    void SetShape(CursorShape shape) override { shapes.push_back(shape); }
    bool SetImage(const uint32_t*, int, int, int, int, int) override {
        if (imagesWork) ++images;
        return imagesWork;
    }
};

}  // namespace platform
