#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ButtonListener.h"
#include "core/Matrix4.h"
#include "data/ExtendedPropertyInterface.h"
#include "data/HandleTable.h"
#include "ui/widgets/AnimationListener.h"
#include "ui/widgets/ClampSet.h"
#include "ui/widgets/Controller.h"
#include "ui/widgets/EasingCurve.h"
#include "ui/widgets/Oscillation.h"
#include "ui/widgets/RemovalWidget.h"
#include "render/Image.h"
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
    // Cel animator modes.
    enum CelMode : int { kBackAndForth = 0, kForward = 1, kBackward = -1, kRandom = 2 };

    DynamicWidget(int x, int y, Image* image, float opacity);
    ~DynamicWidget() override;

    // Widget.
    Widget* FindWidgetAt(float x, float y, uint32_t flags, float* outX, float* outY) override;
    FRect LocalToParent(const FRect& rect) const override;
    FRect ParentToLocal(const FRect& rect) const override;
    void RequestRedraw() override;
    void Update() override;
    void UpdateSmooth(float fraction) override;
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
    PropertyValue GetProperty(const std::wstring& name) override;
    // ButtonListener.
    void OnButtonPressClicks(int id, int clickCount) override { OnButtonPress(id); }
    // AnimationListener: a signal goes on up to a parent that listens.
    void OnSignal(int id, const std::wstring& message) override;

    virtual bool IsAnimating() const;
    virtual ImageSurface* GetImageSurface();
    // The float behind an animatable name, its change category ORed into bits; null for a name
    // that is not animatable.
    virtual float* FindAnimatableProperty(const std::wstring& name, int& bits);

    // Property writes.
    void NotifyChanged(int bits);
    void SetFloatProperty(const std::wstring& name, float value, bool relative);
    void OffsetProperties(const std::wstring& a, const std::wstring& b, float da, float db);
    void SetCenter(float cx, float cy, float cz);
    void SetRotationAxis(float x, float y, float z);
    void Flip(bool vertical);
    void SetTransformEnabled(bool enabled);
    void SetClipping(bool clipSubtree);
    void SetColorMode(int mode);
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
    void SetMaskRect(const FRect& rect);
    void EnableOffscreenCache(bool enable, bool immediate, ImageSurface* surface);
    void SetAnimationListener(AnimationListener* listener);
    AnimationListener* GetAnimationListener() const { return m_animationListener; }
    ButtonListener* GetListener() const { return m_listener; }
    void SetListener(ButtonListener* listener) { m_listener = listener; }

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
    void SetFrameAnimation(int index, int first, int last, int mode, float rate, int repeat, float timer,
                           float crossfadeTime, std::vector<int> sequence);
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

    Image* m_image = nullptr;
    float m_z = 0;
    float m_angle = 0;
    float m_axis[3] = {0, 0, 1};
    int32_t m_flipX = 1;
    int32_t m_flipY = 1;
    Image* m_maskImage = nullptr;
    FRect m_maskRect;
    bool m_maskRectSet = false;
    int32_t m_drawMode = 0;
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
    float m_clock = 0;
    float m_timer = 1;
    float m_lastX = 0, m_lastY = 0;
    bool m_ownsImage = false;
    bool m_tiled = false;
    int m_tilesX = 0, m_tilesY = 0;
    bool m_transformEnabled = false;
    bool m_clipSubtree = false;
    bool m_stretch = false;
    // 0 plain, 1 group opacity (the subtree composed, then faded), 2 the colour passed down.
    int32_t m_colorMode = 0;
    // Takes no mouse input: the hit test passes through it (its children still take part).
    bool m_noMouseInput = false;

private:
    friend class Controller;

    struct CelAnimator {
        int current = 0;
        int repeat = 0;
        int step = 1;
        int mode = kForward;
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
    void RunIdleActions();
    void UnapplyFilters();
    void ApplyFilters(float f);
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
