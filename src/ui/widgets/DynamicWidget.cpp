/*
 * Implements a widget whose look and place are float members that scripts can read, set and
 * animate by name. Writes lead to NotifyChanged, which marks the matrix stale where needed and
 * decides who has to redraw; the matrix and its inverse are then rebuilt when next asked for.
 * Drawing geometry, hit tests and coordinate conversion share that matrix, which works about the
 * widget's middle. The widget may own its image, its shader and the images its copies were made
 * from, so the order of switching and deleting them matters.
 */
#include "ui/widgets/DynamicWidget.h"

#include <cmath>
#include <new>

#include "data/GlobalValues.h"
#include "render/ImageChild.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// The global "opacity_threshold", looked up until it is set to something other than 0.
int OpacityThreshold() {
    // The cached value is asked for again while it is 0, so the global may be defined late; after
    // the first other value, later changes to the global have no effect.
    static int threshold = 0;
    if (threshold == 0) threshold = GetGlobalInt(L"opacity_threshold");
    return threshold;
}

// The comparison is strict: with a threshold of 0 an alpha of 1 is opaque and an alpha of 0 is
// not; with 128, an alpha of 128 is still see-through.
bool PixelOpaque(uint32_t argb) { return static_cast<int>(argb >> 24) > OpacityThreshold(); }

}  // namespace

// An image gives the widget the size of one cel, not of the whole sheet. A negative opacity is
// stored as its positive value.
DynamicWidget::DynamicWidget(int x, int y, Image* image, float opacity)
    : m_image(image), m_lastX(float(x)), m_lastY(float(y)), m_opacity(std::fabs(opacity)) {
    if (image) {
        Resize(float(x), float(y), image->GetCelWidth(), image->GetCelHeight());
    } else {
        Move(float(x), float(y));
    }
}

DynamicWidget::~DynamicWidget() {
    // Controllers lower the busy count of this widget: they go while it is still whole.
    m_controllers.clear();
    m_oscillations.clear();
    m_clamps.clear();
    // The listener keeps a set of plain pointers to its members, so the widget has to leave it
    // before its memory goes.
    if (m_animationListener) m_animationListener->ForgetMember(this);
    // The current image goes before m_copiedImages, because it may be a child that reads the
    // pixels of the last one there.
    if (m_ownsImage) delete m_image;
    // Parents of copies: the newest copy reads the one before it.
    while (!m_copiedImages.empty()) m_copiedImages.pop_back();
}

AnimationListener::~AnimationListener() {
    // The set is moved to a local first: SetAnimationListener calls ForgetMember back on this
    // listener, and the loop must not walk a set that such a call can change.
    const std::set<DynamicWidget*> members = std::move(m_members);
    m_members.clear();
    for (DynamicWidget* member : members) member->SetAnimationListener(nullptr);
}

void AnimationListener::AttachWidget(DynamicWidget* widget) {
    if (!widget) return;
    widget->SetAnimationListener(this);
}

void DynamicWidget::SetAnimationListener(AnimationListener* listener) {
    if (listener == m_animationListener) return;
    AnimationListener* previous = m_animationListener;
    // The link is cut before the previous listener is called, so the widget has no listener while
    // ForgetMember runs. Setting the same listener again returned above and leaves the membership
    // alone.
    m_animationListener = nullptr;
    if (previous) previous->ForgetMember(this);
    m_animationListener = listener;
    if (listener) listener->m_members.insert(this);
}

void DynamicWidget::NotifyChanged(int bits) {
    // A pure move does not alter what a cache holds when that cache does not follow the position,
    // so the parent redraws and the cached picture stays valid. Any further bit beside the
    // position takes the normal path below.
    if (bits == kChangePosition && m_cache && !m_cache->followsPosition) {
        if (GetParent()) GetParent()->RequestRedraw();
        return;
    }
    if (bits & kChangeTransform) m_transformDirty = true;
    // A fully transparent widget needs no redraw for moves or transforms, but a colour change gets
    // through even at opacity 0: fading from 0.1 to 0 must still erase what was drawn before.
    if (bits && IsVisible() && (m_opacity > 0 || (bits & kChangeColor))) RequestRedraw();
}

void DynamicWidget::RequestRedraw() {
    if (m_cache) {
        m_cacheRedraw = 30;
        m_cache->valid = false;
    }
    WidgetContainer::RequestRedraw();
}

// The one table of script-visible names, shared by the read path (FindProperty) and the animation
// path (FindAnimatableProperty). Each accessor takes the widget as an argument, so the rows hold
// no per-widget state and can be static. The change bits in a row tell NotifyChanged what a write
// affects; a wrong bit would leave a stale matrix or a missed redraw. Duplicate names stop the
// build.
std::span<const PropertyRow<DynamicWidget>> DynamicWidget::PropertyRows() {
    using Row = PropertyRow<DynamicWidget>;
    using W = DynamicWidget;
    static constexpr Row kRows[] = {
        Row::Animated<&W::m_x>(L"x", kChangePosition),
        Row::Animated<&W::m_y>(L"y", kChangePosition),
        Row::Animated<&W::m_z>(L"z", kChangeTransform),
        Row::Animated<&W::m_angle>(L"angle", kChangeTransform),
        Row::Animated<&W::m_scaleX>(L"scale_x", kChangeTransform),
        Row::Animated<&W::m_scaleY>(L"scale_y", kChangeTransform),
        Row::AnimatedOnly<&W::m_shearX>(L"shear_x", kChangeTransform),
        Row::AnimatedOnly<&W::m_shearY>(L"shear_y", kChangeTransform),
        Row::AnimatedOnly<&W::m_shearXOffset>(L"shear_x_offset", kChangeTransform),
        Row::AnimatedOnly<&W::m_shearYOffset>(L"shear_y_offset", kChangeTransform),
        Row::Animated<&W::m_opacity>(L"opacity", kChangeColor),
        Row::AnimatedOnly<&W::m_alpha>(L"alpha", kChangeColor),
        Row::AnimatedOnly<&W::m_red>(L"red", kChangeColor),
        Row::AnimatedOnly<&W::m_green>(L"green", kChangeColor),
        Row::AnimatedOnly<&W::m_blue>(L"blue", kChangeColor),
        Row::Animated<&W::m_clock>(L"clock"),
        Row::Animated<&W::m_timer>(L"timer"),
        Row::AnimatedElement<&W::m_absClip, 0>(L"abs_clip_x1", kChangeClip),
        Row::AnimatedElement<&W::m_absClip, 1>(L"abs_clip_y1", kChangeClip),
        Row::AnimatedElement<&W::m_absClip, 2>(L"abs_clip_x2", kChangeClip),
        Row::AnimatedElement<&W::m_absClip, 3>(L"abs_clip_y2", kChangeClip),
        Row::AnimatedElement<&W::m_relClip, 0>(L"rel_clip_x1", kChangeClip),
        Row::AnimatedElement<&W::m_relClip, 1>(L"rel_clip_y1", kChangeClip),
        Row::AnimatedElement<&W::m_relClip, 2>(L"rel_clip_x2", kChangeClip),
        Row::AnimatedElement<&W::m_relClip, 3>(L"rel_clip_y2", kChangeClip),
        // Animating a cel rate hands the cels to the smooth update.
        {L"frame_rate", [](W& w) { return PropertyValue(w.m_cels[0].rate); },
         [](W& w) { return w.AnimateCelRate(0); }},
        {L"mask_frame_rate", nullptr, [](W& w) { return w.AnimateCelRate(1); }},
        Row::Computed(L"right", [](W& w) { return PropertyValue(w.m_x + float(w.m_width)); }),
        Row::Computed(L"bottom", [](W& w) { return PropertyValue(w.m_y + float(w.m_height)); }),
        Row::Member<&W::m_lastX>(L"last_x"),
        Row::Member<&W::m_lastY>(L"last_y"),
        Row::Computed(L"center_x", [](W& w) { return PropertyValue(w.m_x + float(w.m_width) * 0.5f); }),
        Row::Computed(L"center_y", [](W& w) { return PropertyValue(w.m_y + float(w.m_height) * 0.5f); }),
        Row::Computed(L"abs_x", [](W& w) { return PropertyValue(w.GetScreenPosition().x); }),
        Row::Computed(L"abs_y", [](W& w) { return PropertyValue(w.GetScreenPosition().y); }),
        Row::Member<&W::m_width>(L"width"),
        Row::Member<&W::m_height>(L"height"),
        Row::Member<&W::m_zOrder>(L"depth"),
        Row::Computed(L"frame", [](W& w) { return PropertyValue(w.m_cels[0].current); }),
        Row::Computed(L"frame_timer", [](W& w) { return PropertyValue(w.m_cels[0].timer); }),
        Row::Computed(L"flip_x", [](W& w) { return PropertyValue(w.m_flipX != 1); }),
        Row::Computed(L"flip_y", [](W& w) { return PropertyValue(w.m_flipY != 1); }),
        Row::Computed(L"changing", [](W& w) { return PropertyValue(w.IsAnimating()); }),
        // Handles of the floats' addresses, withdrawn when the widget goes.
        Row::Computed(L"x_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"x_ptr", &w.m_x)); }),
        Row::Computed(L"y_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"y_ptr", &w.m_y)); }),
        Row::Computed(L"opacity_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"opacity_ptr", &w.m_opacity)); }),
        Row::Computed(L"angle_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"angle_ptr", &w.m_angle)); }),
        Row::Computed(L"scale_x_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"scale_x_ptr", &w.m_scaleX)); }),
        Row::Computed(L"scale_y_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"scale_y_ptr", &w.m_scaleY)); }),
        Row::Computed(L"timer_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"timer_ptr", &w.m_timer)); }),
        Row::Computed(L"last_x_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"last_x_ptr", &w.m_lastX)); }),
        Row::Computed(L"last_y_ptr", [](W& w) { return PropertyValue(w.PublishedHandle(L"last_y_ptr", &w.m_lastY)); }),
        Row::Member<&W::m_image>(L"image"),
        Row::Member<&W::m_idName>(L"id"),
        Row::Computed(L"mouse_visible", [](W& w) { return PropertyValue(w.IsMouseVisible()); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool DynamicWidget::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

float* DynamicWidget::FindAnimatableProperty(const std::wstring& name, int& bits) {
    return AnimatePropertyRow(PropertyRows(), *this, name, bits);
}

// Index 0 is the image's cels and 1 the mask's. Asking for the address is enough to set both
// flags, even if the caller then writes nothing, and they are not cleared here.
float* DynamicWidget::AnimateCelRate(int cels) {
    m_frameRateShared = true;
    m_smoothWork = true;
    return &m_cels[cels].rate;
}

void DynamicWidget::SetFloatProperty(const std::wstring& name, float value, bool relative) {
    int bits = 0;
    float* p = FindAnimatableProperty(name, bits);
    if (!p) return;
    // The old value is read inside the callback, so a relative change builds on what the property
    // holds when WriteProperties runs it. A name that is not animatable has already been ignored.
    WriteProperties(bits, [&] { *p = relative ? *p + value : value; });
}

void DynamicWidget::SetPosition(float x, float y) {
    WriteProperties(kChangePosition, [&] {
        m_x = x;
        m_y = y;
    });
}

void DynamicWidget::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    NotifyChanged(kChangePosition);
}

void DynamicWidget::SetZ(float z) {
    WriteProperties(kChangeTransform, [&] { m_z = z; });
}

void DynamicWidget::SetRotation(float degrees) {
    WriteProperties(kChangeTransform, [&] { m_angle = degrees; });
}

void DynamicWidget::SetScale(float x, float y) {
    WriteProperties(kChangeTransform, [&] {
        m_scaleX = x;
        m_scaleY = y;
    });
}

void DynamicWidget::SetShear(float x, float y) {
    WriteProperties(kChangeTransform, [&] {
        m_shearX = x;
        m_shearY = y;
    });
}

void DynamicWidget::SetOpacity(float opacity) {
    WriteProperties(kChangeColor, [&] { m_opacity = opacity; });
}

void DynamicWidget::SetColor(float red, float green, float blue, float alpha) {
    WriteProperties(kChangeColor, [&] {
        m_red = red;
        m_green = green;
        m_blue = blue;
        m_alpha = alpha;
    });
}

void DynamicWidget::SetDrawMode(DrawMode mode) {
    m_drawMode = mode;
    RequestRedraw();
}

void DynamicWidget::SetCulled(bool cull) {
    m_cull = cull;
    RequestRedraw();
}

void DynamicWidget::OffsetProperties(const std::wstring& a, const std::wstring& b, float da, float db) {
    // The filters are taken off so that the amounts land on the unfiltered values, and put back
    // once both are added. If one name is unknown, the other offset still applies.
    UnapplyFilters();
    int bits = 0;
    if (float* p = FindAnimatableProperty(a, bits)) *p += da;
    if (float* p = FindAnimatableProperty(b, bits)) *p += db;
    ApplyFilters(0);
    NotifyChanged(bits);
}

// Stores the pivot as a distance from the middle, not as a point. With a width of 100 and cx 20
// the offset is 30; if the width later becomes 200, the pivot stays 30 left of the middle, at 70.
// An argument of kNotGiven leaves its axis as it was.
void DynamicWidget::SetCenter(float cx, float cy, float cz) {
    if (cx != kNotGiven) m_centerOffset[0] = float(m_width) / 2 - cx;
    if (cy != kNotGiven) m_centerOffset[1] = float(m_height) / 2 - cy;
    if (cz != kNotGiven) m_centerOffset[2] = -cz;
    m_transformDirty = true;
}

void DynamicWidget::SetRotationAxis(float x, float y, float z) {
    m_axis[0] = x;
    m_axis[1] = y;
    m_axis[2] = z;
    NotifyChanged(kChangeTransform);
}

// The flip is a factor of 1 or -1 that RebuildMatrix multiplies into the scale, so flipping twice
// restores the picture and m_scaleX and m_scaleY keep their own values.
void DynamicWidget::Flip(bool vertical) {
    (vertical ? m_flipY : m_flipX) *= -1;
    m_transformDirty = true;
    RequestRedraw();
}

void DynamicWidget::SetTransformEnabled(bool enabled) {
    m_transformEnabled = enabled;
    RequestRedraw();
}

void DynamicWidget::SetClipping(bool clipSubtree) {
    m_clipSubtree = clipSubtree;
    RequestRedraw();
}

void DynamicWidget::SetColorMode(ColorMode mode) {
    m_colorMode = mode;
    RequestRedraw();
}

void DynamicWidget::SetImage(Image* image) {
    if (m_ownsImage && m_image != image) {
        // A crossfade from the image about to be deleted would be left with a dangling pointer, so
        // it is ended first.
        if (m_crossfadeImage == m_image) {
            m_crossfadeImage = nullptr;
            m_crossfade = 0;
        }
        delete m_image;
        m_ownsImage = false;
    }
    m_image = image;
    if (image) {
        Resize(m_x, m_y, image->GetCelWidth(), image->GetCelHeight());
        // The cel index can be beyond the new sheet: cel 5 restarts at 0 when the new image has 4
        // cels. A null image skips this and keeps the old size.
        if (m_cels[0].current >= image->CelCount()) m_cels[0].current = 0;
    }
    RequestRedraw();
}

void DynamicWidget::SetImageCopy(Image* image) {
    Image* source = image ? image : m_image;
    if (!source) return;
    ImageChild* child = source->CreateChild();
    // The child reads the source's pixels: an owned source is kept, not deleted by the switch.
    if (m_ownsImage && source == m_image) {
        m_copiedImages.emplace_back(m_image);
        m_ownsImage = false;
    }
    // With ownership handed to m_copiedImages, SetImage does not delete the source. Repeated
    // copies of the current image form a chain: after three calls on an image the widget did not
    // own, the third child is current and the first two wait in m_copiedImages.
    SetImage(child);
    m_ownsImage = true;
}

void DynamicWidget::SetOwnedImage(Image* image) {
    SetImage(image);
    // Set after the call, since SetImage clears the flag when it deletes an owned predecessor.
    m_ownsImage = true;
}

// Hands out a surface the caller can draw on without changing an image shared with others: an
// image not owned is first replaced by a copy. An owned image is used as it is, and if no copy can
// be made the shared surface is returned.
ImageSurface* DynamicWidget::GetImageSurface() {
    if (m_image && !m_ownsImage) {
        if (ImageSurface* copy = GetUiHost().CopyImage(m_image)) {
            // The cel grid must be in place before SetImage, which asks the copy for its cel size
            // and count.
            copy->m_columns = m_image->m_columns;
            copy->m_rows = m_image->m_rows;
            SetImage(copy);
            m_ownsImage = true;
        }
    }
    return m_image ? m_image->GetSurface() : nullptr;
}

void DynamicWidget::SetTiling(int columns, int rows) {
    // One direction with two or more tiles is enough: 2 by 1 is tiled, 1 by 1 is not.
    m_tiled = columns >= 2 || rows >= 2;
    m_tilesX = columns;
    m_tilesY = rows;
    if (m_image && m_image->GetSurface()) m_image->GetSurface()->m_flags |= kImageRepeat;
    RequestRedraw();
}

void DynamicWidget::SetStretch(bool stretch) {
    m_stretch = stretch;
    if (m_image && m_image->GetSurface()) m_image->GetSurface()->m_flags |= kImageRepeat;
    RequestRedraw();
}

void DynamicWidget::SetShader(ShaderProgram* program) {
    m_shader = program;
    m_smoothWork = true;
    // The constant is bound to a handle of m_clock's address rather than to a value, so it need
    // not be bound again as the clock runs.
    m_shaderConstants["Clock"] = PublishedHandle(L"Clock", &m_clock);
    RequestRedraw();
}

void DynamicWidget::SetOwnedShader(std::unique_ptr<ShaderProgram> program) {
    // m_shader is switched to the new program before the assignment below destroys the previously
    // owned one, so it does not point at a deleted shader in between.
    SetShader(program.get());
    m_ownedShader = std::move(program);
}

void DynamicWidget::BindShaderConstant(const std::string& name, int handle) {
    m_shaderConstants[name] = handle;
    RequestRedraw();
}

// A result of 0 means that no constant of this name has been bound.
int DynamicWidget::GetShaderConstantHandle(const std::string& name) const {
    const auto it = m_shaderConstants.find(name);
    return it == m_shaderConstants.end() ? 0 : it->second;
}

void DynamicWidget::SetMask(Image* mask) {
    m_maskImage = mask;
    RequestRedraw();
}

void DynamicWidget::SetMaskRect(const FRect& rect, bool use) {
    m_maskRect = rect;
    m_maskRectSet = use;
    RequestRedraw();
}

void DynamicWidget::EnableOffscreenCache(bool enable, bool immediate, ImageSurface* surface) {
    // A surface from the caller replaces the old cache at once. When the widget makes its own, the
    // old cache stays until the new one is complete.
    if (!enable || surface) m_cache.reset();
    if (!enable) {
        RequestRedraw();
        return;
    }
    auto cache = std::make_unique<OffscreenCache>();
    if (surface) {
        cache->surface = surface;
    } else {
        cache->owned = std::make_unique<ImageSurface>();
        const int w = GetUiHost().GetScreenWidth(), h = GetUiHost().GetScreenHeight();
        cache->owned->Create(w, h);
        cache->surface = cache->owned.get();
        // This screen-sized cache depends on where the widget is, so NotifyChanged has to
        // invalidate it on moves too. The caller's surface is used without taking ownership.
        cache->followsPosition = true;
    }
    m_cache = std::move(cache);
    RequestRedraw();
    // Must follow RequestRedraw, which writes 30 into the counter while a cache exists; in the
    // other order the 1 for an immediate redraw would be lost.
    m_cacheRedraw = immediate ? 1 : 30;
}

// The four frame getters read the current cel's entry in the surface's frame list. Without an
// ImageSurface or an entry for that cel, the offsets are 0 and the sizes are the widget's own, as
// for an untrimmed picture.
float DynamicWidget::GetFrameOffsetX() const {
    auto* s = m_image ? dynamic_cast<ImageSurface*>(m_image) : nullptr;
    const int cel = m_cels[0].current;
    if (!s || cel < 0 || static_cast<size_t>(cel) >= s->m_frames.size()) return 0;
    return s->m_frames[static_cast<size_t>(cel)].trimX;
}

float DynamicWidget::GetFrameOffsetY() const {
    auto* s = m_image ? dynamic_cast<ImageSurface*>(m_image) : nullptr;
    const int cel = m_cels[0].current;
    if (!s || cel < 0 || static_cast<size_t>(cel) >= s->m_frames.size()) return 0;
    return s->m_frames[static_cast<size_t>(cel)].trimY;
}

float DynamicWidget::GetFrameWidth() const {
    auto* s = m_image ? dynamic_cast<ImageSurface*>(m_image) : nullptr;
    const int cel = m_cels[0].current;
    if (!s || cel < 0 || static_cast<size_t>(cel) >= s->m_frames.size()) return float(m_width);
    return s->m_frames[static_cast<size_t>(cel)].sourceWidth;
}

float DynamicWidget::GetFrameHeight() const {
    auto* s = m_image ? dynamic_cast<ImageSurface*>(m_image) : nullptr;
    const int cel = m_cels[0].current;
    if (!s || cel < 0 || static_cast<size_t>(cel) >= s->m_frames.size()) return float(m_height);
    return s->m_frames[static_cast<size_t>(cel)].sourceHeight;
}

// The address counts on the first call for a name; later calls return the handle of the existing
// slot and ignore it. Each name must therefore stay tied to one member. The slots belong to the
// widget and end with it.
int DynamicWidget::PublishedHandle(const std::wstring& name, const float* address) {
    auto& slot = m_published[name];
    if (!slot) slot = std::make_unique<PublishedAddress>(address);
    return slot->Handle();
}

bool DynamicWidget::HasTransform() const {
    // m_hasTransform is a by-product of the rebuild, so it is out of date while the matrix is.
    if (m_transformDirty) RebuildMatrix();
    return m_hasTransform;
}

const Matrix4& DynamicWidget::GetMatrix() const {
    if (m_transformDirty) RebuildMatrix();
    return m_matrix;
}

// Builds the steps in a fixed order: shear, shift of the pivot to the origin, scale with flip,
// rotation, shift back, depth. Steps at their neutral value are skipped, and if none is left
// m_hasTransform is false. The position is not part of the matrix, which is why a plain move need
// not mark it stale.
void DynamicWidget::RebuildMatrix() const {
    Matrix4 m;
    bool any = false;
    if (m_shearX != 0 || m_shearY != 0) {
        m[1] = m_shearX;
        // The offset names the row that stays in place: the shift is shear_x * (y -
        // shear_y_offset). With a shear of 0.5 and an offset of 10, the row at 10 does not move
        // and the row at 30 moves by 10.
        m[3] = -m_shearX * m_shearYOffset;
        m[4] = m_shearY;
        m[7] = -m_shearY * m_shearXOffset;
        any = true;
    }
    const bool centred = m_centerOffset[0] != 0 || m_centerOffset[1] != 0 || m_centerOffset[2] != 0;
    if (centred) {
        m.Translate(m_centerOffset[0], m_centerOffset[1], m_centerOffset[2]);
        any = true;
    }
    if (m_flipX != 1 || m_flipY != 1 || m_scaleX != 1.0f || m_scaleY != 1.0f) {
        m.Scale(m_scaleX * float(m_flipX), m_scaleY * float(m_flipY), 1.0f);
        any = true;
    }
    if (m_angle != 0) {
        m.Rotate(m_angle, m_axis[0], m_axis[1], m_axis[2]);
        any = true;
    }
    if (centred) m.Translate(-m_centerOffset[0], -m_centerOffset[1], -m_centerOffset[2]);
    // Depth comes after the shift back, so it is neither scaled nor turned.
    if (m_z != 0) {
        m.Translate(0, 0, m_z);
        any = true;
    }
    m_matrix = m;
    m_hasTransform = any;
    m_transformDirty = false;
    m_inverseDirty = true;
}

const Matrix4& DynamicWidget::GetInverse() const {
    if (m_transformDirty) RebuildMatrix();
    if (m_inverseDirty) {
        // A singular matrix (a scale of 0) keeps the last inverse rather than garbage.
        (void)m_matrix.Invert(m_inverse);
        // Cleared even if the inversion failed, so a singular matrix is not tried again until the
        // next rebuild.
        m_inverseDirty = false;
    }
    return m_inverse;
}

// The matrix works about the middle, so the point is moved there, transformed, and moved back with
// the position added. For a 100 by 50 widget at (10, 20) with a scale of 2, local (0, 0) becomes
// (-50, -25), then (-100, -50), and ends at (-40, -5).
FRect DynamicWidget::LocalToParent(const FRect& r) const {
    if (!m_transformEnabled) return WidgetContainer::LocalToParent(r);
    const float cx = float(m_width) / 2, cy = float(m_height) / 2;
    Vector4 out;
    GetMatrix().TransformVector4(out, Vector4{r.x - cx, r.y - cy, r.width, r.height});
    return FRect(out.x + m_x + cx, out.y + m_y + cy, out.z, out.w);
}

FRect DynamicWidget::ParentToLocal(const FRect& r) const {
    if (!m_transformEnabled) return WidgetContainer::ParentToLocal(r);
    const float cx = float(m_width) / 2, cy = float(m_height) / 2;
    Vector4 out;
    // The steps of LocalToParent in reverse: position and middle come off first, then the inverse
    // is applied.
    GetInverse().TransformVector4(out, Vector4{r.x - m_x - cx, r.y - m_y - cy, r.width, r.height});
    return FRect(out.x + cx, out.y + cy, out.z, out.w);
}

// The result is in local coordinates: the absolute edges have the position subtracted, then the
// tighter edge wins. With an absolute clip from 100 to 300, x at 150 and a relative clip from 0 to
// 80, the edges are max(-50, 0) = 0 and min(150, 80) = 80.
FRect DynamicWidget::GetClipRect() const {
    const float x1 = std::max(m_absClip[0] - m_x, m_relClip[0]);
    const float y1 = std::max(m_absClip[1] - m_y, m_relClip[1]);
    const float x2 = std::min(m_absClip[2] - m_x, m_relClip[2]);
    const float y2 = std::min(m_absClip[3] - m_y, m_relClip[3]);
    // Written as a negated test so that a NaN edge gives an empty rectangle, just as crossed edges
    // do.
    if (!(x2 > x1 && y2 > y1)) return FRect(0, 0, 0, 0);
    return FRect(x1, y1, x2 - x1, y2 - y1);
}

Widget* DynamicWidget::FindWidgetAt(float x, float y, uint32_t flags, float* outX, float* outY) {
    // Rejecting the point here also hides the children, which the base class would otherwise
    // search.
    if (m_clipSubtree && !GetClipRect().Contains(x, y)) return nullptr;
    return WidgetContainer::FindWidgetAt(x, y, flags, outX, outY);
}

bool DynamicWidget::HitTest(float x, float y) const {
    if (m_noMouseInput) return false;
    if (m_clipSubtree && !GetClipRect().Contains(x, y)) return false;
    if (!m_image) return Widget::HitTest(x, y);
    if (ImageTransformedAlone()) {
        const float cx = float(m_width) / 2, cy = float(m_height) / 2;
        Vector4 out;
        // The point is taken back through the inverse so that it can be compared with the
        // untransformed picture; the last component of 1 lets the translation take effect.
        GetInverse().TransformVector4(out, Vector4{x - cx, y - cy, 1, 1});
        x = out.x + cx;
        y = out.y + cy;
    }
    // Truncated as the pixels are addressed; NaN from a degenerate matrix is a miss.
    if (!(x >= 0 && y >= 0 && x < float(m_width) && y < float(m_height))) return false;
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    // Without the alpha test, or when the pixels cannot be read, the whole rectangle counts as a
    // hit.
    if (!m_alphaHitTest || !m_image->CanGetBits()) return true;
    if (!PixelOpaque(m_image->GetPixel(px, py, m_cels[0].current))) return false;
    if (m_maskImage && m_maskImage->CanGetBits()) {
        const FRect mr = m_maskRectSet ? m_maskRect
                                       : FRect(0, 0, float(m_maskImage->GetCelWidth()), float(m_maskImage->GetCelHeight()));
        // The mask is stretched over the widget: with a mask 50 wide on a widget 100 wide, the
        // factor is 0.5 and pixel 80 reads mask column 40. The point has to be opaque in both
        // image and mask, each at its own current cel.
        const float sx = m_width > 0 ? mr.width / float(m_width) : 0, sy = m_height > 0 ? mr.height / float(m_height) : 0;
        const int mx = static_cast<int>(mr.x + float(px) * sx), my = static_cast<int>(mr.y + float(py) * sy);
        return PixelOpaque(m_maskImage->GetPixel(mx, my, m_cels[1].current));
    }
    return true;
}

bool DynamicWidget::Contains(int x, int y) const {
    const float w = float(m_width), h = float(m_height);
    if (m_angle == 0) {
        // Scaling keeps the middle in place, so half of the lost width moves the left edge: at x
        // 0, a width of 100 scaled by 0.5 covers 25 up to but not including 75.
        const float left = m_x + (1 - m_scaleX) * w * 0.5f, top = m_y + (1 - m_scaleY) * h * 0.5f;
        const int sw = static_cast<int>(w * m_scaleX), sh = static_cast<int>(h * m_scaleY);
        return float(x) >= left && float(x) < left + float(sw) && float(y) >= top && float(y) < top + float(sh);
    }
    // For a turned widget a square around the middle stands in for the exact shape. Its side is
    // width plus height, which is at least the diagonal: 100 by 50 gives 150 against a diagonal of
    // about 112, so some points outside the picture also count.
    const int side = static_cast<int>(w * m_scaleX) + static_cast<int>(h * m_scaleY);
    const float cx = m_x + w * 0.5f, cy = m_y + h * 0.5f, half = float(side) * 0.5f;
    return float(x) >= cx - half && float(x) < cx + half && float(y) >= cy - half && float(y) < cy + half;
}

void DynamicWidget::MouseEnter() {
    if (m_listener) m_listener->OnButtonEnter(m_id);
}

void DynamicWidget::MouseLeave() {
    if (m_listener) m_listener->OnButtonLeave(m_id);
}

void DynamicWidget::MouseMove(int x, int y) {
    if (m_listener) m_listener->OnButtonMove(m_id, x, y);
}

void DynamicWidget::MouseDown(int x, int y, int count) {
    if (m_listener) m_listener->OnButtonPressClicks(m_id, count);
}

void DynamicWidget::MouseReleased(int, int) {
    // A release away from the widget, or while another window has the focus, is no click.
    WidgetManager* manager = GetManager();
    if (m_listener && m_isOver && manager && manager->HasAppFocus()) m_listener->OnButtonRelease(m_id);
}

void DynamicWidget::OnAddedToParent(WidgetContainer* parent) {
    if (!m_listener) {
        // A listener chosen earlier is kept; otherwise the parent takes the role if it is a
        // ButtonListener, and the result is null if it is not.
        m_listener = dynamic_cast<ButtonListener*>(parent);
        UpdateWorkChanged();
    }
}

void DynamicWidget::OnRemovedFromParent(WidgetContainer* parent) {
    if (IsDeletedWhenRemoved()) {
        if (AnimationListener* listener = m_animationListener) {
            // The link is dropped before the callback, so the listener no longer counts this
            // widget as a member when it hears that the animation is finished. The local pointer
            // keeps the listener reachable after that.
            SetAnimationListener(nullptr);
            listener->AnimationFinished(m_id);
        }
        m_listener = nullptr;
        UpdateWorkChanged();
        ReportRemoval();
    }
    Widget::OnRemovedFromParent(parent);
}

void DynamicWidget::OnSignal(int id, const std::wstring& message) {
    // Signals go to the parent, not to m_animationListener, and are dropped when the parent is no
    // AnimationListener.
    if (auto* listener = dynamic_cast<AnimationListener*>(GetParent())) listener->OnSignal(id, message);
}

DynamicWidget* ResolveWidgetReference(DynamicWidget* widget, int widgetId) {
    // The pointer may be stale, so it is checked against the live widgets before it is read. The
    // id then guards against a different widget that now has the same address; an id of 0 skips
    // that check.
    if (!IsLiveWidget(widget)) return nullptr;
    return widgetId == 0 || widget->m_id == widgetId ? widget : nullptr;
}
