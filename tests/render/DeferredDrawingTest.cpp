/*
 * Checks how Graphics queues draws while batching is on and replays them in sorted order, with
 * Recorder as the destination so that every call that arrives can be compared. Clipping happens
 * while a draw is queued; a draw that cannot be cut that way first pushes out the queue and then
 * goes to the destination directly. Changes of state that queued draws do not carry also force a
 * flush, as does destroying the Graphics. For that reason each test declares its target and images
 * before the Graphics, so that they outlive it. The last tests cover the pool of scratch surfaces
 * and the offscreen layer that borrows from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ScratchSurfacePool.h"
#include "render/ShaderProgram.h"

namespace {

// Records what reaches the destination, in order.
class Recorder final : public ImageRenderTarget {
public:
    // One call as it arrived; fields that a kind of call does not use keep their defaults. The
    // command lists are copied because they arrive by reference to the sender's storage. The
    // surfaces are plain pointers and belong to the test.
    struct Call {
        std::string what;
        ImageSurface* surface = nullptr;
        ImageSurface* second = nullptr;
        DrawMode mode = DrawMode::Normal;
        std::vector<ImageDrawCommand> commands;
        std::vector<MaskedImageDrawCommand> masked;
        float x = 0, y = 0;
        FRect source;
        Color color;
    };

    // The expected numbers below depend on this size: the masked draw at y 46 is cut at 50, and
    // the offscreen layer must come out as 100 x 50.
    int GetWidth() override { return 100; }
    int GetHeight() override { return 50; }
    void DrawImageBatch(ImageSurface* s, const std::vector<ImageDrawCommand>& c, const DrawState& st) override {
        calls.push_back({"batch", s, nullptr, st.drawMode, c, {}});
    }
    void DrawImageBatchMasked(ImageSurface* s, ImageSurface* second, const std::vector<MaskedImageDrawCommand>& c,
                              const DrawState& st) override {
        calls.push_back({"masked", s, second, st.drawMode, {}, c});
    }
    // The clip rectangle is left unnamed and is not recorded, so no test can compare it.
    void DrawImageClipped(ImageSurface* s, float x, float y, const FRect& source, const FRect&, const Color& c,
                          const DrawState& st) override {
        calls.push_back({"clipped", s, nullptr, st.drawMode, {}, {}, x, y, source, c});
    }
    // The matrix is not recorded here. A test that needs to compare it has to look at a queued
    // command, which carries its own.
    void DrawImageMatrix(ImageSurface* s, float x, float y, const Matrix4&, const FRect&, const Color& c,
                         const DrawState& st, const FRect& source) override {
        calls.push_back({"matrix", s, nullptr, st.drawMode, {}, {}, x, y, source, c});
    }
    void DrawImage(ImageSurface* s, float x, float y, const FRect& source, const Color& c,
                   const DrawState& st) override {
        calls.push_back({"image", s, nullptr, st.drawMode, {}, {}, x, y, source, c});
    }

    // The kinds of call in order of arrival, for tests where the sequence matters more than the
    // contents.
    std::vector<std::string> What() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.what);
        return out;
    }

    std::vector<Call> calls;
};

std::unique_ptr<ImageSurface> Image8() {
    auto s = std::make_unique<ImageSurface>();
    s->Create(8, 8);
    return s;
}

// One draw and the command it should leave in the queue. The last two fields stay empty when the
// draw is dropped.
struct QueueCase {
    const char* name;
    bool viewMatrix;
    float x;
    bool queued;
    FRect destination;  // x, y and size of the queued command
    FRect source;
};
// GoogleTest finds this by its signature and prints the name on a failure instead of the bytes of
// the struct.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
// The clip is (10, 5, 40, 20); an 8 x 8 image drawn at (x, 8).
const QueueCase kQueueCases[] = {
    {"inside", false, 20, true, {20, 8, 8, 8}, {0, 0, 8, 8}},
    {"half_outside_left", false, 6, true, {10, 8, 4, 8}, {4, 0, 4, 8}},
    {"half_outside_right", false, 46, true, {46, 8, 4, 8}, {0, 0, 4, 8}},
    {"wholly_outside", false, 80, false, {}, {}},
    {"touching_the_edge_only", false, 50, false, {}, {}},
    {"under_a_view_matrix_unclipped", true, 6, true, {6, 8, 8, 8}, {0, 0, 8, 8}},
};
// The clip spans x 10 to 50. At x 6 the image spans 6 to 14, so 4 columns are lost, the position
// moves to 10 and the source starts at 4. At x 46 it spans 46 to 54, so only the width shrinks, to
// 4. At x 50 it shares just the edge, nothing is left to draw and the command is dropped.
class QueueTest : public testing::TestWithParam<QueueCase> {};
TEST_P(QueueTest, CutsByTheClipWhileQueuing) {
    const QueueCase& c = GetParam();
    Recorder target;
    auto image = Image8();
    {
        // The inner scope ends the Graphics, and its destructor performs the flush whose result is
        // checked below.
        Graphics g(&target);
        g.SetBatching(true);
        g.ClipRect(10, 5, 40, 20);
        // Even an identity matrix counts as a view matrix: the draw is queued whole, because a
        // clip in screen pixels cannot be applied to untransformed coordinates.
        if (c.viewMatrix) g.MultiplyMatrix(Matrix4());
        g.DrawImageCel(image.get(), 0, c.x, 8);
        EXPECT_TRUE(target.calls.empty()) << "nothing reaches the destination before the flush";
    }
    if (!c.queued) {
        // With the only draw dropped, not even an empty batch goes out.
        EXPECT_TRUE(target.calls.empty());
        return;
    }
    ASSERT_EQ(target.What(), std::vector<std::string>{"batch"});
    ASSERT_EQ(target.calls[0].commands.size(), 1u);
    const ImageDrawCommand& q = target.calls[0].commands[0];
    EXPECT_TRUE(q.positionForm);
    // A command in position form has no size of its own; it is drawn as large as its source.
    EXPECT_EQ(FRect(q.x, q.y, q.source.width, q.source.height), c.destination);
    EXPECT_EQ(q.source, c.source);
}
INSTANTIATE_TEST_SUITE_P(Cases, QueueTest, testing::ValuesIn(kQueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The draws are issued in an order that differs from the replay on each level of sorting. The x
// values 0 to 4 number them in the order of issue, so the expected lists show where each one went.
TEST(DeferredDrawingTest, ReplaysByLayerThenModeThenFirstIssueOfEachImage) {
    Recorder target;
    auto a = Image8(), b = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    g.SetDrawMode(DrawMode::Additive);
    g.DrawImageCel(a.get(), 0, 0, 0);
    g.SetDrawMode(DrawMode::Normal);
    g.DrawImageCel(a.get(), 0, 1, 0);
    g.DrawImageCel(a.get(), 0, 2, 0);
    // The layer is relative and starts at 0. This step goes to -1, so the draw at x 3 is replayed
    // before the others although it was issued fourth; the next step returns to 0.
    g.AddBatchLayer(-1);
    g.DrawImageCel(b.get(), 0, 3, 0);
    g.AddBatchLayer(1);
    g.DrawImageCel(b.get(), 0, 4, 0);
    // A mode that no draw uses, so the check at the end can tell it from the modes the flush sets
    // while replaying.
    g.SetDrawMode(DrawMode::Subtractive);
    g.SetBatching(false);

    struct Expected {
        ImageSurface* image;
        DrawMode mode;
        std::vector<float> xs;
    };
    // Layer -1 comes first. In layer 0 the normal draws precede the additive one that was issued
    // before them, and image a comes before b because its first normal draw was earlier. Its two
    // draws share one batch.
    const Expected expected[] = {{b.get(), DrawMode::Normal, {3}},
                                 {a.get(), DrawMode::Normal, {1, 2}},
                                 {b.get(), DrawMode::Normal, {4}},
                                 {a.get(), DrawMode::Additive, {0}}};
    ASSERT_EQ(target.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.calls[i].surface, expected[i].image);
        EXPECT_EQ(target.calls[i].mode, expected[i].mode);
        std::vector<float> xs;
        for (const ImageDrawCommand& c : target.calls[i].commands) xs.push_back(c.x);
        EXPECT_EQ(xs, expected[i].xs);
    }
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Subtractive) << "the flush gives the draw mode back";
    EXPECT_FALSE(g.IsBatching());
}

// A layer added past the top of the range stays at the top instead of wrapping to the bottom.
TEST(DeferredDrawingTest, LayersStopAtTheTopOfTheRange) {
    Recorder target;
    auto a = Image8(), b = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    // This lands exactly on the highest layer. Adding 1 must then stay there, so b at x 1 follows
    // a in the same layer. Taking 1 away gives the layer below, so b at x 2 is replayed first.
    g.AddBatchLayer(INT32_MAX);
    g.DrawImageCel(a.get(), 0, 0, 0);
    g.AddBatchLayer(1);
    g.DrawImageCel(b.get(), 0, 1, 0);
    g.AddBatchLayer(-1);
    g.DrawImageCel(b.get(), 0, 2, 0);
    g.SetBatching(false);

    ASSERT_EQ(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[0].surface, b.get());
    EXPECT_EQ(target.calls[0].commands[0].x, 2);
    EXPECT_EQ(target.calls[1].surface, a.get());
    EXPECT_EQ(target.calls[2].surface, b.get());
    EXPECT_EQ(target.calls[2].commands[0].x, 1);
}

TEST(DeferredDrawingTest, ImagesAndSecondImagesReplayInIssueOrderWhateverTheirAddresses) {
    Recorder target;
    std::vector<std::unique_ptr<ImageSurface>> images;
    for (int i = 0; i < 6; ++i) images.push_back(Image8());
    std::vector<ImageSurface*> issued;
    for (auto& i : images) issued.push_back(i.get());
    // Highest address first: an order by pointer would reverse it.
    std::sort(issued.begin(), issued.end(), std::greater<>());
    Graphics g(&target);
    g.SetBatching(true);
    for (ImageSurface* s : issued) g.DrawImageCel(s, 0, 0, 0);
    // These draws share the first image and differ only in the second, so the order of the second
    // images is tested by itself.
    for (ImageSurface* s : issued)
        g.DrawImageMasked(issued[0], 0, FRect(0, 0, 8, 8), s, 0, FRect(0, 0, 8, 8), 0, 0);
    g.FlushBatch();

    // Plain and masked draws are replayed separately, so the two orders are collected in separate
    // lists.
    std::vector<ImageSurface*> replayed, seconds;
    for (const Recorder::Call& c : target.calls) {
        if (c.what == "batch") replayed.push_back(c.surface);
        if (c.what == "masked") seconds.push_back(c.second);
    }
    EXPECT_EQ(replayed, issued);
    EXPECT_EQ(seconds, issued);
}

TEST(DeferredDrawingTest, MaskedDrawsCutTheSecondSourceInProportion) {
    Recorder target;
    auto image = Image8(), mask = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    // The second source is twice the first: a cut of 4 pixels moves it by 8.
    g.DrawImageMasked(image.get(), 0, FRect(0, 0, 8, 8), mask.get(), 0, FRect(0, 0, 16, 16), -4, 46);
    g.DrawImageMasked(image.get(), 0, FRect(0, 0, 8, 8), mask.get(), 0, FRect(0, 0, 16, 16), -20, 0);  // dropped
    g.FlushBatch();
    ASSERT_EQ(target.What(), (std::vector<std::string>{"batch", "masked"}));
    EXPECT_TRUE(target.calls[0].commands.empty()) << "the plain batch goes out even when it is empty";
    ASSERT_EQ(target.calls[1].masked.size(), 1u);
    const MaskedImageDrawCommand& m = target.calls[1].masked[0];
    // At (-4, 46) the image loses 4 columns at the left edge and, as the destination ends at 50,
    // its lower 4 rows. The 4 x 4 rest starts at source x 4. In the second source, twice as large,
    // that is x 8 and a size of 8 x 8.
    EXPECT_EQ(FRect(m.x, m.y, m.source.width, m.source.height), FRect(0, 46, 4, 4));
    EXPECT_EQ(m.source, FRect(4, 0, 4, 4));
    EXPECT_EQ(m.secondSource, FRect(8, 0, 8, 8));
}

// A 45-degree turn of an 8 x 8 image reaches about 5.66 pixels from its centre.
Matrix4 Turned() {
    Matrix4 m;
    // A turn about the z axis keeps the image flat on the screen, so its corners can still be
    // compared with the clip.
    m.Rotate(45, 0, 0, 1);
    return m;
}

// The calls expected after a final flush: a single batch means the matrix draw was queued with the
// plain one, while a matrix call after the batch means it was drawn at once.
struct MatrixCase {
    const char* name;
    bool partialClip;
    Matrix4 matrix;
    float x;
    std::vector<std::string> calls;
};
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }
// A plain draw is queued first; then an 8 x 8 image through the matrix, centred on (x, 20). The
// partial clip is (10, 5, 60, 30).
const MatrixCase kMatrixCases[] = {
    {"whole_destination_clip_queues_any_matrix", false, Turned(), 95, {"batch"}},
    {"turned_inside_a_partial_clip_stays_queued", true, Turned(), 40, {"batch"}},
    {"corner_on_the_right_edge_draws_at_once", true, Matrix4(), 66.5f, {"batch", "matrix"}},
    {"corner_on_the_left_edge_is_inside", true, Matrix4(), 14.5f, {"batch"}},
    {"turned_across_the_clip_draws_at_once", true, Turned(), 14, {"batch", "matrix"}},
};
class MatrixQueueTest : public testing::TestWithParam<MatrixCase> {};
TEST_P(MatrixQueueTest, QueuesOnlyWhatTheClipCannotCut) {
    const MatrixCase& c = GetParam();
    Recorder target;
    auto image = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    if (c.partialClip) g.ClipRect(10, 5, 60, 30);
    // This draw must reach the destination before a matrix draw that bypasses the queue, or the
    // picture would be layered in the wrong order.
    g.DrawImageCel(image.get(), 0, 20, 10);
    g.DrawImageMatrix(image.get(), 0, c.matrix, c.x, 20, FRect(0, 0, 8, 8));
    g.FlushBatch();
    EXPECT_EQ(target.What(), c.calls);
    if (c.calls.size() == 1) {
        ASSERT_EQ(target.calls[0].commands.size(), 2u);
        const ImageDrawCommand& q = target.calls[0].commands[1];
        // The command keeps the matrix and the centre as they were passed, instead of a cut
        // position and source.
        EXPECT_FALSE(q.positionForm);
        EXPECT_EQ(q.matrix, c.matrix);
        EXPECT_FLOAT_EQ(q.x, c.x);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, MatrixQueueTest, testing::ValuesIn(kMatrixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeferredDrawingTest, AMatrixThatLeavesThePlaneIsNeverQueuedUnderAPartialClip) {
    Recorder target;
    auto image = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    g.ClipRect(10, 5, 60, 30);
    Matrix4 tilted;
    // A turn about the x axis moves corners out of the plane. At (40, 20) the image would lie well
    // inside the clip, so the direct draw is due to the tilt and not to its place. Nothing was
    // queued before, so no batch precedes it.
    tilted.Rotate(30, 1, 0, 0);
    g.DrawImageMatrix(image.get(), 0, tilted, 40, 20, FRect(0, 0, 8, 8));
    EXPECT_EQ(target.What(), std::vector<std::string>{"matrix"});
}

// Something done to a Graphics with one draw in its queue, and whether that draw must be replayed
// because of it.
struct FlushCase {
    const char* name;
    std::function<void(Graphics&)> action;
    bool flushes;
};
void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }
ShaderProgram* StandInShader() {
    // A static, so that every call returns the same pointer and the program outlives the Graphics
    // that use it.
    static ShaderProgram program("stand-in", "float4 PS(float4 c : COLOR0) : COLOR { return c; }\n");
    return &program;
}
// The shader, the matrix and batching itself apply to the queue as a whole, so changing them
// replays what was queued under the old setting. Draw mode, translation and colour may change
// between queued draws without a flush. Setting a value that is already in force, such as the null
// shader of a new Graphics, flushes nothing.
const FlushCase kFlushCases[] = {
    {"batching_off", [](Graphics& g) { g.SetBatching(false); }, true},
    {"batching_on_again", [](Graphics& g) { g.SetBatching(true); }, false},
    {"another_shader", [](Graphics& g) { g.SetShader(StandInShader()); }, true},
    {"the_same_shader", [](Graphics& g) { g.SetShader(nullptr); }, false},
    {"a_matrix", [](Graphics& g) { g.MultiplyMatrix(Matrix4()); }, true},
    {"a_state_without_batching",
     [](Graphics& g) {
         // The state cases start from the current state and change only what they test, so no
         // other difference can cause the flush.
         GraphicsState s = g.GetState();
         s.batching = false;
         g.SetState(s);
     },
     true},
    {"a_state_with_a_matrix",
     [](Graphics& g) {
         GraphicsState s = g.GetState();
         // Only the flag is set; the presence of a matrix is enough, whatever it contains.
         s.drawState.hasMatrix = true;
         g.SetState(s);
     },
     true},
    {"a_state_with_another_shader",
     [](Graphics& g) {
         GraphicsState s = g.GetState();
         s.drawState.shader = StandInShader();
         g.SetState(s);
     },
     true},
    {"a_state_that_moves_and_colours",
     [](Graphics& g) {
         GraphicsState s = g.GetState();
         s.translateX = 7;
         s.color = Color(1, 2, 3, 4);
         g.SetState(s);
     },
     false},
    {"draw_mode_translation_colour",
     [](Graphics& g) {
         g.SetDrawMode(DrawMode::Additive);
         g.Translate(3, 3);
         g.SetColor(Color(9, 9, 9, 9));
     },
     false},
};
class FlushPointTest : public testing::TestWithParam<FlushCase> {};
TEST_P(FlushPointTest, ReplaysQueuedDrawsFirst) {
    Recorder target;
    auto image = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    g.DrawImageCel(image.get(), 0, 1, 1);
    GetParam().action(g);
    // Counted while the Graphics is alive, because its destructor would flush the draw in any case
    // and hide the difference.
    EXPECT_EQ(target.calls.size(), GetParam().flushes ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(Cases, FlushPointTest, testing::ValuesIn(kFlushCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeferredDrawingTest, ACopyStartsWithNothingQueuedAndDestructionFlushes) {
    Recorder target;
    auto image = Image8();
    {
        Graphics g(&target);
        g.SetBatching(true);
        g.DrawImageCel(image.get(), 0, 1, 1);
        {
            // The copy takes over the batching setting but not the queue. If it took the queue as
            // well, its destructor would replay the draw here and the original would send it a
            // second time.
            Graphics copy(g);
            EXPECT_TRUE(copy.IsBatching());
        }
        EXPECT_TRUE(target.calls.empty()) << "the copy replayed draws it did not queue";
    }
    EXPECT_EQ(target.What(), std::vector<std::string>{"batch"});
}

TEST(ScratchSurfacePoolTest, GivesBackTheLastSurfaceGrownToBothSizes) {
    // The pool is shared by the whole process, so surfaces left by another test could be handed
    // out here.
    ClearScratchSurfacePool();
    ImageSurface* first = AcquireScratchSurface(200, 20);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsRenderTarget());
    ReleaseScratchSurface(first);
    // The returned surface is 200 x 20 and the request 100 x 50. Each side grows to the larger of
    // the two, giving 200 x 50, so a borrower may get a surface larger than it asked for.
    ImageSurface* again = AcquireScratchSurface(100, 50);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetWidth(), 200);
    EXPECT_EQ(again->GetHeight(), 50);
    ImageSurface* second = AcquireScratchSurface(10, 10);
    EXPECT_NE(second, again) << "a lent surface is lent once";
    // Both go back before the pool is cleared, so no surface is still lent out at that point.
    ReleaseScratchSurface(again);
    ReleaseScratchSurface(second);
    ClearScratchSurfacePool();
}

TEST(OffscreenLayerTest, DrawsIntoAScratchSurfaceAndComposesItBackOnce) {
    ClearScratchSurfacePool();
    Recorder target;
    auto image = Image8();
    Graphics g(&target);
    g.SetBatching(true);
    g.DrawImageCel(image.get(), 0, 1, 1);
    g.SetDrawMode(DrawMode::StencilSet);
    // Opening the layer flushes the queue to the old destination, swaps in a scratch surface of
    // the same size and fixes the draw mode at additive. The queued draw goes out in the normal
    // mode it was issued with, not in the one set after it.
    g.SetOffscreenLayer(true);
    // What was queued before belongs to the destination it was drawn on.
    ASSERT_EQ(target.What(), std::vector<std::string>{"batch"});
    EXPECT_EQ(target.calls[0].mode, DrawMode::Normal);
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Additive);
    g.SetDrawMode(DrawMode::Subtractive);
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Additive) << "the draw mode is held while the layer is open";
    auto* layer = dynamic_cast<ImageSurface*>(g.GetDestination());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetWidth(), 100);
    EXPECT_EQ(layer->GetHeight(), 50);
    g.DrawImageCel(image.get(), 0, 2, 2);
    {
        // Its destructor must not close the layer, or the surface would be composed onto the
        // target twice.
        Graphics inner(g);  // draws into the layer, but does not own it
    }
    // Closing sends the waiting draw into the layer, restores the destination and draws the
    // surface onto it once, at the origin, in white and normal mode.
    g.SetOffscreenLayer(false);

    ASSERT_EQ(target.What(), (std::vector<std::string>{"batch", "image"})) << "the layer's draws stayed in the layer";
    const Recorder::Call& composite = target.calls[1];
    // The pointer is still good after closing, because the surface went back to the pool instead
    // of being destroyed.
    EXPECT_EQ(composite.surface, layer);
    EXPECT_EQ(FRect(composite.x, composite.y, 0, 0), FRect(0, 0, 0, 0));
    EXPECT_EQ(composite.source, FRect(0, 0, 100, 50));
    EXPECT_EQ(composite.color, Color::White);
    EXPECT_EQ(composite.mode, DrawMode::Normal);
    EXPECT_EQ(g.GetDestination(), &target);
    // Before the layer the mode was StencilSet; closing leaves normal mode and does not bring that
    // back.
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Normal) << "whatever it was before the layer began";
    // The surface is back in the pool.
    ImageSurface* next = AcquireScratchSurface(100, 50);
    EXPECT_EQ(next, layer);
    ReleaseScratchSurface(next);
    ClearScratchSurfacePool();
}

}  // namespace
