#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ButtonListener.h"
#include "core/Matrix4.h"
#include "data/PropertyTable.h"
#include "data/HandleTable.h"
#include "render/DrawMode.h"
#include "render/Image.h"
#include "ui/widgets/AnimationListener.h"
#include "ui/widgets/ClampSet.h"
#include "ui/widgets/Controller.h"
#include "ui/widgets/EasingCurve.h"
#include "ui/widgets/Oscillation.h"
#include "ui/widgets/RemovalWidget.h"
#include "ui/widgets/Widget.h"

class ImageSurface;
class ShaderProgram;

// Bits of a property change: what must follow a write.
enum ChangeCategory : int {
    kChangePosition = 1,
    kChangeTransform = 2,
    kChangeColor = 4,
    kChangeClip = 8,
};

// How a widget's colour reaches its subtree: plain (each widget its own colour), as group opacity
// (the subtree composed, then faded as one) or passed down (children take the widget's colour).
enum class ColorMode : int32_t { kPlain, kGroupOpacity, kInherit };

// The two cel animations of a widget: its image's and its mask's.
enum class CelTrack : int { kImage, kMask };
// Which way a cel animation steps through its range.
enum class CelDirection : int { kBackAndForth, kForward, kBackward, kRandom };

// The animatable widget: one cel of an image with a scale, rotation, shear and depth transform,
// colour factors and opacity, two clip rectangles, a mask, an offscreen cache, cel animation,
// crossfades, blinking and controllers, all published to scripts as named properties.
class DynamicWidget : public Widget,
                      public ButtonListener,
                      public AnimationListener,
                      public RemovalWidget,
                      public ExtendedPropertyInterface {
public:
    // Stands for "not given" in the centre and shear arguments.
    static constexpr float kNotGiven = 268435456.0f;

    DynamicWidget(int x, int y, Image* image, float opacity);
    ~DynamicWidget() override;

    // Widget.
    Widget* FindWidgetAt(float x, float y, uint32_t flags, float* outX, float* outY) override;
    FRect LocalToParent(const FRect& rect) const override;
    FRect ParentToLocal(const FRect& rect) const override;
    void RequestRedraw() override;
    void Update() override;
    bool UpdateIsIdle() const override;
    void UpdateSmooth(float fraction) override;
    // 0 while anything of the widget moves, blinks, steps its cels, follows the clock or waits
    // for it to go idle.
    int OwnQuietTicks() const override;
    void Draw(Graphics* g) override;
    void DrawAll(PassFlags& flags, Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int count) override;
    void MouseReleased(int x, int y) override;
    bool HitTest(float x, float y) const override;
    void OnAddedToParent(WidgetContainer* parent) override;
    void OnRemovedFromParent(WidgetContainer* parent) override;
    bool Contains(int x, int y) const override;
    // ExtendedPropertyInterface.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<DynamicWidget>> PropertyRows();
    // ButtonListener.
    void OnButtonPressClicks(int id, int clickCount) override { OnButtonPress(id); }
    // AnimationListener: a signal goes on up to a parent that listens.
    void OnSignal(int id, const std::wstring& message) override;

    virtual bool IsAnimating() const;
    virtual ImageSurface* GetImageSurface();
    // The float behind an animatable name, its change category ORed into bits; null for a name
    // that is not animatable.
    virtual float* FindAnimatableProperty(const std::wstring& name, int& bits);

    // The look. Each setter applies its change category (NotifyChanged) or requests the redraw
    // its change needs; the animatable ones write past the oscillations and clamps, as scripts'
    // writes do.
    Image* GetImage() const { return m_image; }
    bool OwnsImage() const { return m_ownsImage; }
    // As SetImage; the widget deletes the image when it shows another or goes.
    void SetOwnedImage(Image* image);
    void SetPosition(float x, float y);
    // As scripts' "resize": the size alone, the position kept, with no new look for the pointer.
    void SetSize(int width, int height);
    float GetZ() const { return m_z; }
    void SetZ(float z);
    float GetRotation() const { return m_angle; }
    void SetRotation(float degrees);
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    void SetScale(float x, float y);
    float GetShearX() const { return m_shearX; }
    float GetShearY() const { return m_shearY; }
    float GetShearXOffset() const { return m_shearXOffset; }
    float GetShearYOffset() const { return m_shearYOffset; }
    void SetShear(float x, float y);
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity);
    // The colour factors, 1 each for the image's own colours.
    float GetRed() const { return m_red; }
    float GetGreen() const { return m_green; }
    float GetBlue() const { return m_blue; }
    float GetAlpha() const { return m_alpha; }
    void SetColor(float red, float green, float blue, float alpha);
    DrawMode GetDrawMode() const { return m_drawMode; }
    void SetDrawMode(DrawMode mode);
    ColorMode GetColorMode() const { return m_colorMode; }
    bool IsCulled() const { return m_cull; }
    void SetCulled(bool cull);
    bool IsFlippedHorizontally() const { return m_flipX != 1; }
    bool IsFlippedVertically() const { return m_flipY != 1; }
    // The offset SetCenter leaves between the widget's middle and the point it turns about.
    const float* GetCenterOffset() const { return m_centerOffset; }
    Image* GetMask() const { return m_maskImage; }
    bool HasMaskRect() const { return m_maskRectSet; }
    const FRect& GetMaskRect() const { return m_maskRect; }
    ShaderProgram* GetShader() const { return m_shader; }
    bool IsTiled() const { return m_tiled; }
    bool IsStretched() const { return m_stretch; }
    bool IsTransformEnabled() const { return m_transformEnabled; }
    bool IsClipping() const { return m_clipSubtree; }
    // The absolute and relative clip corners: x1, y1, x2, y2.
    const float* GetAbsoluteClip() const { return m_absClip; }
    const float* GetRelativeClip() const { return m_relClip; }
    // Hits only where the image's pixel is opaque (when its pixels can be read).
    bool HasAlphaHitTest() const { return m_alphaHitTest; }
    void SetAlphaHitTest(bool on) { m_alphaHitTest = on; }
    // The hit test passes through the widget (its children still take part).
    bool TakesNoMouseInput() const { return m_noMouseInput; }
    void SetNoMouseInput(bool on) { m_noMouseInput = on; }
    // The name scripts know the widget by.
    const std::wstring& GetIdName() const { return m_idName; }
    void SetIdName(std::wstring name) { m_idName = std::move(name); }

    // Property writes.
    void NotifyChanged(int bits);
    void SetFloatProperty(const std::wstring& name, float value, bool relative);
    void OffsetProperties(const std::wstring& a, const std::wstring& b, float da, float db);
    void SetCenter(float cx, float cy, float cz);
    void SetRotationAxis(float x, float y, float z);
    void Flip(bool vertical);
    void SetTransformEnabled(bool enabled);
    void SetClipping(bool clipSubtree);
    void SetColorMode(ColorMode mode);
    void SetImage(Image* image);
    void SetImageCopy(Image* image);
    void SetTiling(int columns, int rows);
    void SetStretch(bool stretch);
    // Not owned: shader programs belong to whoever compiled them.
    void SetShader(ShaderProgram* program);
    // A program the widget keeps, deleting the one it kept before.
    void SetOwnedShader(std::unique_ptr<ShaderProgram> program);
    // The constant reads the float behind the handle at every draw; 0 once the handle is withdrawn.
    void BindShaderConstant(const std::string& name, int handle);
    int GetShaderConstantHandle(const std::string& name) const;
    void SetMask(Image* mask);
    // The part of the mask image laid over the widget; unused, the whole mask is.
    void SetMaskRect(const FRect& rect, bool use = true);
    void EnableOffscreenCache(bool enable, bool immediate, ImageSurface* surface);
    void SetAnimationListener(AnimationListener* listener);
    AnimationListener* GetAnimationListener() const { return m_animationListener; }
    ButtonListener* GetListener() const { return m_listener; }
    void SetListener(ButtonListener* listener) {
        m_listener = listener;
        UpdateWorkChanged();
    }

    // The current cel's place in the image's frame list (trimmed sheets); 0 offsets and the
    // widget's size without one.
    float GetFrameOffsetX() const;
    float GetFrameOffsetY() const;
    float GetFrameWidth() const;
    float GetFrameHeight() const;
    float GetFrameCenterX() const { return GetFrameOffsetX() + GetFrameWidth() * 0.5f; }

    // Cels, crossfade and blinking.
    int GetFrame() const { return m_cels[0].current; }
    void SetFrame(int cel);
    void SetMaskFrame(int cel);
    void SetFrameAnimation(CelTrack track, int first, int last, CelDirection direction, float rate, int repeat,
                           float timer, float crossfadeTime, std::vector<int> sequence);
    // Restarts the image's cel animation at first, rate ticks per cel, count repeats (0 endless).
    void PlayFrames(int first, float rate, int count);
    void FadeToFrame(int cel, float time, std::unique_ptr<EasingCurve> curve);
    // Fades from the look shown now (image and cel) to whatever the widget shows next.
    void StartCrossfade(float time, std::unique_ptr<EasingCurve> curve);
    float GetCrossfadeAmount() const { return m_crossfade; }
    void Blink(int halfPeriod, int count, int start);

    // Controllers and property filters.
    void AddController(std::unique_ptr<Controller> controller);
    void StopController(const std::wstring& name);
    bool HasController(const std::wstring& name) const { return m_controllers.contains(name); }
    void ClearControllers();
    int GetControllerCount() const { return m_controllerCount; }
    void AddOscillation(std::unique_ptr<Oscillation> oscillation);
    void StopOscillation(const std::wstring& name, bool undo);
    void StopAllOscillations(bool undo);
    void AddClamp(std::unique_ptr<ClampSet> clamp);
    void StopClamp(const std::wstring& name, bool undo);
    void StopAllClamps(bool undo);
    void TweenPropertyTo(const std::wstring& name, float to, float time);
    void TweenProperty(const std::wstring& controllerName, const std::wstring& a, const std::wstring& b, float toA,
                       float toB, float time, std::unique_ptr<EasingCurve> curve, bool relative);
    void StartCircle(const std::wstring& name, int cx, int cy, float sweep, float time,
                     std::unique_ptr<EasingCurve> curve);
    void StartShear(const std::wstring& name, float x, float y, float xOffset, float yOffset, float speed, float accel,
                    float decay);
    // A jump to (x, y) over time ticks whose path rises a height between minDy and maxDy above
    // the straight line at half time.
    void StartArc(int x, int y, int minDy, int maxDy, float time);

    // Writes animatable properties under the oscillations and clamps: they are taken off around the
    // write and put back after it, so the next update neither undoes the write nor adds an offset
    // twice. The caller notifies the change.
    template <class Write>
    void WriteUnfiltered(Write&& write) {
        UnapplyFilters();
        write();
        ApplyFilters(0);
    }

    // Acts at once on an idle widget, else once it becomes idle.
    void RemoveWhenDone(bool on);
    void HideWhenDone(bool on);
    void DropLayerWhenDone(bool on);
    void FlattenWhenDone(bool on);

    // The widget matrix (rebuilt when dirty) and whether any step of it applies.
    const Matrix4& GetMatrix() const;
    bool HasTransform() const;
    // The clip rectangle in the widget's coordinates: the absolute clip moved here, cut by the
    // relative one.
    FRect GetClipRect() const;

protected:
    // Update acts for a held button (with a listener) and for blinking.
    bool HasIdleUpdate() const { return !m_listener && m_blinkPeriod <= 0; }

private:
    // A counted controller keeps the widget busy while it lives.
    friend class Controller;

    Image* m_image = nullptr;
    // What the smooth update reads of every widget, together: with many widgets each line read per
    // widget counts.
    float m_clock = 0;
    float m_lastX = 0, m_lastY = 0;
    // Set by whatever gives the smooth update more to do (controllers, filters, cels, a shader, an
    // action when done); the smooth update clears it once nothing is left.
    bool m_smoothWork = false;
    // A frame rate handed out by address may change unseen: the widget then always looks.
    bool m_frameRateShared = false;

    float m_z = 0;
    float m_angle = 0;
    float m_axis[3] = {0, 0, 1};
    int32_t m_flipX = 1;
    int32_t m_flipY = 1;
    Image* m_maskImage = nullptr;
    FRect m_maskRect;
    bool m_maskRectSet = false;
    DrawMode m_drawMode = DrawMode::Normal;
    bool m_cull = false;
    bool m_wrap = false;
    // Constant name to a handle of the published addresses.
    std::map<std::string, int> m_shaderConstants;
    ShaderProgram* m_shader = nullptr;
    std::unique_ptr<ShaderProgram> m_ownedShader;
    float m_centerOffset[3] = {0, 0, 0};
    float m_absClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    float m_relClip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    bool m_alphaHitTest = true;
    std::wstring m_idName;
    float m_scaleX = 1, m_scaleY = 1;
    float m_opacity = 1, m_alpha = 1, m_red = 1, m_green = 1, m_blue = 1;
    float m_shearX = 0, m_shearY = 0, m_shearXOffset = 0, m_shearYOffset = 0;
    float m_timer = 1;
    bool m_ownsImage = false;
    bool m_tiled = false;
    int m_tilesX = 0, m_tilesY = 0;
    bool m_transformEnabled = false;
    bool m_clipSubtree = false;
    bool m_stretch = false;
    ColorMode m_colorMode = ColorMode::kPlain;
    bool m_noMouseInput = false;

    struct CelAnimator {
        int current = 0;
        int repeat = 0;
        int step = 1;
        CelDirection mode = CelDirection::kForward;
        int first = 0;
        int last = 0;
        int position = 0;
        float timer = 0;
        float rate = 0;
        float crossfadeTime = 0;
        std::vector<int> sequence;
    };

    struct OffscreenCache {
        std::unique_ptr<ImageSurface> owned;
        ImageSurface* surface = nullptr;
        bool followsPosition = false;
        bool valid = false;
    };

    void AdvanceCel(int index);
    // Whether the smooth update has more to do than its clock.
    bool HasSmoothWork() const;
    void RunIdleActions();
    void UnapplyFilters();
    void ApplyFilters(float f);
    // A write under the oscillations and clamps, when there are any (written over them, the next
    // update's restore would put the old value back), then the change's category.
    template <class Write>
    void WriteProperties(int bits, Write&& write) {
        const bool filtered = !m_oscillations.empty() || !m_clamps.empty();
        if (filtered) UnapplyFilters();
        write();
        if (filtered) ApplyFilters(0);
        NotifyChanged(bits);
    }
    // Changes the oscillations or clamps with every filter withdrawn when undo is asked, so that
    // the properties keep no offset of a filter that goes and the rest apply again at once.
    template <class Change>
    void ChangeFilters(bool undo, Change&& change) {
        if (undo) UnapplyFilters();
        change();
        if (undo) ApplyFilters(0);
    }
    void RebuildMatrix() const;
    const Matrix4& GetInverse() const;
    // The part of the subtree drawing after the cache and group-opacity decisions.
    void DrawSubtree(PassFlags& flags, Graphics* g);
    void DrawThroughCache(PassFlags& flags, Graphics* g);
    void DrawGroupFaded(PassFlags& flags, Graphics* g);
    void DrawImageOnce(Graphics* g, Image* image, int cel, const FRect& source);
    bool ImageTransformedAlone() const { return !m_transformEnabled && HasTransform(); }
    int PublishedHandle(const std::wstring& name, const float* address);
    // The rate of the cels (0) or of the mask's (1), as an animation writes it.
    float* AnimateCelRate(int cels);

    ButtonListener* m_listener = nullptr;
    AnimationListener* m_animationListener = nullptr;
    int m_controllerCount = 0;
    std::map<std::wstring, std::unique_ptr<Controller>> m_controllers;
    std::map<std::wstring, std::unique_ptr<Oscillation>> m_oscillations;
    std::map<std::wstring, std::unique_ptr<ClampSet>> m_clamps;
    int m_blinkCounter = 0, m_blinkPeriod = 0, m_blinksRemaining = 0;
    CelAnimator m_cels[2];
    int m_previousCel = 0;
    float m_crossfade = 0;
    // The image the crossfade fades from; null: the widget's own image.
    Image* m_crossfadeImage = nullptr;
    std::wstring m_crossfadeTween;
    bool m_removeWhenDone = false, m_hideWhenDone = false, m_dropLayerWhenDone = false, m_flattenWhenDone = false;
    mutable bool m_transformDirty = true;
    mutable bool m_inverseDirty = true;
    mutable bool m_hasTransform = false;
    mutable Matrix4 m_matrix;
    mutable Matrix4 m_inverse;
    std::unique_ptr<OffscreenCache> m_cache;
    int m_cacheRedraw = 0;
    float m_cacheX = 0, m_cacheY = 0;
    // Handles of the "*_ptr" properties, published on first read and withdrawn with the widget.
    std::map<std::wstring, std::unique_ptr<PublishedAddress>> m_published;
    // Owned images that a copy of this widget's still reads, oldest first.
    std::vector<std::unique_ptr<Image>> m_copiedImages;
};

// A script value for the widget: its address and its id, resolved at use.
inline PropertyValue WidgetValue(DynamicWidget* widget) { return PropertyValue(widget, widget ? widget->m_id : 0); }
// The widget a script value kept, or null once it died, also when a new widget took its address.
DynamicWidget* ResolveWidgetReference(DynamicWidget* widget, int widgetId);
