// DynamicWidget's time-driven state: cel animators, crossfades, blinking, controllers, property
// filters and the actions that wait for the widget to become idle.
#include <algorithm>
#include <climits>
#include <typeinfo>

#include "app/WidgetRoot.h"
#include "core/Random.h"
#include "render/Image.h"
#include "ui/widgets/DynamicWidget.h"

namespace {

// Cel animators: 0 the image's cel, 1 the mask's.
constexpr int kImageCels = 0;
constexpr int kMaskCels = 1;

}  // namespace

// Decides when the when-done actions may run. Oscillations, clamps, endless blinking and cel
// animations with repeat 0 do not count, so those actions can fire while such effects still run. A
// negative repeat is never used up and keeps the widget busy until it is set anew.
bool DynamicWidget::IsAnimating() const {
    return m_controllerCount > 0 || m_blinksRemaining > 0 || m_cels[kImageCels].repeat != 0 ||
           m_cels[kMaskCels].repeat != 0;
}

void DynamicWidget::SetFrame(int cel) {
    // Clearing the timer gives the chosen cel a full interval before a running animation steps on.
    m_cels[kImageCels].timer = 0;
    m_crossfade = 0;
    if (cel != m_cels[kImageCels].current) {
        m_cels[kImageCels].current = cel;
        RequestRedraw();
    }
}

void DynamicWidget::SetMaskFrame(int cel) {
    m_cels[kMaskCels].timer = 0;
    if (cel != m_cels[kMaskCels].current) {
        m_cels[kMaskCels].current = cel;
        RequestRedraw();
    }
}

// Sets up the animation without changing the cel shown; the first step comes from UpdateSmooth
// once the timer reaches rate. A new call replaces the whole setup of that track.
void DynamicWidget::SetFrameAnimation(CelTrack track, int first, int last, CelDirection direction, float rate,
                                      int repeat, float timer, float crossfadeTime, std::vector<int> sequence) {
    const int index = track == CelTrack::kImage ? kImageCels : kMaskCels;
    Image* image = index == kImageCels ? m_image : m_maskImage;
    // A negative last counts back from the end of the image, so -1 with 8 cels becomes 7. The
    // image or mask has to be set before, since without one the value stays negative.
    if (last < 0 && image) last = static_cast<int>(std::clamp<int64_t>(int64_t{last} + image->CelCount(), INT_MIN, INT_MAX));
    CelAnimator& a = m_cels[index];
    a.first = first;
    a.last = last;
    a.mode = direction;
    a.step = direction == CelDirection::kBackward ? -1 : 1;
    a.rate = rate;
    a.repeat = repeat;
    // The timer may start partway: 3 with a rate of 10 leaves 7 ticks to the first step, and a
    // negative value delays it.
    a.timer = timer;
    m_smoothWork = true;
    a.position = 0;
    // The mask has no crossfade.
    a.crossfadeTime = index == kImageCels ? crossfadeTime : 0;
    // A sequence that is not empty takes precedence over range and direction in AdvanceCel; an
    // empty one brings the range back into use.
    a.sequence = std::move(sequence);
}

// Keeps the range, direction or sequence of an earlier SetFrameAnimation. With a sequence, first
// is shown for one interval and then the sequence starts from its beginning.
void DynamicWidget::PlayFrames(int first, float rate, int count) {
    CelAnimator& a = m_cels[kImageCels];
    // A widget that never had a range plays every cel of its image forward.
    if (a.sequence.empty() && a.last <= a.first && m_image) {
        a.first = 0;
        // An image without cels gives the range 0 to 0 instead of ending at -1.
        a.last = std::max(m_image->CelCount() - 1, 0);
        a.mode = CelDirection::kForward;
        a.step = 1;
    }
    SetFrame(first);
    a.rate = rate;
    a.repeat = count;
    a.position = 0;
    m_smoothWork = true;
}

// Takes one step, called by UpdateSmooth for each interval that has passed. A finished animation
// sets its rate to 0, which also ends the loop there; repeat is then 0 as well, so the track no
// longer counts as animating.
void DynamicWidget::AdvanceCel(int index) {
    CelAnimator& a = m_cels[index];
    const int old = a.current;
    int cel = old;
    if (!a.sequence.empty()) {
        if (a.position < 0 || static_cast<size_t>(a.position) >= a.sequence.size()) a.position = 0;
        cel = a.sequence[static_cast<size_t>(a.position)];
        const bool atLast = static_cast<size_t>(a.position) + 1 == a.sequence.size();
        // The count is spent as the last entry is shown, so the run ends on it: {4, 7} with repeat
        // 2 gives 4, 7, 4, 7 and stops. The position stays on the last entry then.
        if (atLast && a.repeat > 0 && --a.repeat == 0) {
            a.rate = 0;
        } else {
            a.position = (a.position + 1) % static_cast<int>(a.sequence.size());
        }
    } else if (a.mode == CelDirection::kRandom) {
        // A range of one cel has nothing else to pick: drawing until it differs would never end.
        if (a.last > a.first) {
            // One past last, so that last itself can be drawn; at INT_MAX the addition would
            // overflow. Random stepping does not spend repeat, so it runs until the rate is
            // cleared, and a nonzero repeat keeps the widget animating.
            const int end = a.last == INT_MAX ? INT_MAX : a.last + 1;
            do {
                cel = RandomIntRange(a.first, end);
            } while (cel == old);
        }
    } else {
        // In 64 bits: a range may end at either end of the int range.
        int64_t next = int64_t{cel} + a.step;
        bool spend = false;
        if (a.mode == CelDirection::kBackAndForth) {
            // The turn happens on reaching an end, not past it, so the end cel is shown once: 0 to
            // 3 runs 0, 1, 2, 3, 2, 1, 0. Each turn spends one repeat, so going there and back
            // takes two.
            if ((a.step > 0 && next >= a.last) || (a.step < 0 && next <= a.first)) {
                a.step = -a.step;
                spend = true;
            }
        } else if ((a.mode == CelDirection::kForward && next > a.last) || (a.mode == CelDirection::kBackward && next < a.first)) {
            // A one-way run spends its repeat when it would leave the range, after the end cel has
            // had its full interval.
            spend = true;
        }
        // A negative count never runs out, as 0 does not.
        if (spend && a.repeat > 0 && --a.repeat == 0) {
            a.rate = 0;
            // The last one-way run stays on its end cel instead of wrapping: 0 to 3 with repeat 1
            // stops on 3. Back and forth keeps next, which is the end just reached.
            if (a.mode != CelDirection::kBackAndForth) next = old;
        }
        // Wraps backward runs to last and forward runs to first. This also brings in a cel set
        // outside the range and makes the cast to int below fit.
        if (next < a.first) next = a.last;
        if (next > a.last) next = a.first;
        cel = static_cast<int>(next);
    }
    if (cel == old) return;
    if (index == kImageCels && a.crossfadeTime > 0) {
        FadeToFrame(cel, a.crossfadeTime, nullptr);
    } else {
        a.current = cel;
    }
}

// Switches to the new cel at once and lets a tween lower m_crossfade from 1 to 0 over time ticks,
// with the old cel kept in m_previousCel. Asking for the cel already current changes nothing, not
// even a fade still running.
void DynamicWidget::FadeToFrame(int cel, float time, std::unique_ptr<EasingCurve> curve) {
    if (cel == m_cels[kImageCels].current) return;  // the curve goes with the unique_ptr
    if (!curve) curve = std::make_unique<Linear>();
    m_previousCel = m_cels[kImageCels].current;
    m_crossfadeImage = nullptr;
    m_cels[kImageCels].current = cel;
    m_crossfade = 1.0f;
    // A new fade takes over from one still running: two tweens writing one amount would fight.
    if (!m_crossfadeTween.empty()) StopController(m_crossfadeTween);
    auto tween = std::make_unique<Tweener>(L"", this, std::move(curve),
                                           std::vector<PropertyRange>{{&m_crossfade, 1.0f, 0.0f}}, time, kChangeColor,
                                           0.0f);
    // The tween was made without a name, so the one it reports is kept for the next fade to stop
    // it by. It has to be read before the tween is moved away.
    m_crossfadeTween = tween->GetName();
    AddController(std::move(tween));
    RequestRedraw();
}

// Records the image and cel at the moment of the call, so the image has to be replaced after it.
// The current cel is left alone, unlike in FadeToFrame.
void DynamicWidget::StartCrossfade(float time, std::unique_ptr<EasingCurve> curve) {
    if (!m_image) return;
    if (!curve) curve = std::make_unique<Linear>();
    m_previousCel = m_cels[kImageCels].current;
    m_crossfadeImage = m_image;
    m_crossfade = 1.0f;
    if (!m_crossfadeTween.empty()) StopController(m_crossfadeTween);
    auto tween = std::make_unique<Tweener>(L"", this, std::move(curve),
                                           std::vector<PropertyRange>{{&m_crossfade, 1.0f, 0.0f}}, time, kChangeColor,
                                           0.0f);
    m_crossfadeTween = tween->GetName();
    AddController(std::move(tween));
    RequestRedraw();
}

void DynamicWidget::Blink(int halfPeriod, int count, int start) {
    // The counter is taken modulo half the period: below 2 there is no blinking.
    // Held so that the counter, counting up to a period past its start, stays an int.
    const int half = std::min(halfPeriod, 1 << 29);
    // A half period of 10 gives a period of 20: visible at counts 0 to 9, hidden at 10 to 19. Zero
    // or less switches blinking off and shows the widget.
    m_blinkPeriod = half >= 1 ? 2 * half : 0;
    m_blinkCounter = std::clamp(start, -(1 << 30), 1 << 30);
    // A count of 0 or less blinks without end, and IsAnimating does not see it.
    m_blinksRemaining = m_blinkPeriod > 0 ? count : 0;
    // Blinking is done in Update, so starting or stopping it changes whether this widget's update
    // is idle.
    UpdateWorkChanged();
    // A negative start hides the widget first: -30 keeps it hidden for 30 updates before the first
    // visible half.
    SetVisible(!(m_blinkPeriod != 0 && (m_blinkCounter < 0 || m_blinkCounter >= m_blinkPeriod / 2)));
}

void DynamicWidget::AddController(std::unique_ptr<Controller> controller) {
    if (!controller) return;
    const std::wstring name = controller->GetName();
    // The replaced controller goes first, so the busy count never counts both.
    m_controllers.erase(name);
    m_controllers.emplace(name, std::move(controller));
    m_smoothWork = true;
}

void DynamicWidget::StopController(const std::wstring& name) { m_controllers.erase(name); }

void DynamicWidget::ClearControllers() {
    m_controllers.clear();
    // The crossfade's tween went with the others, so its amount would stay stuck partway if it
    // were not reset.
    m_crossfade = 0;
    m_crossfadeImage = nullptr;
    RequestRedraw();
}

// Undoes ApplyFilters in reverse. With a base of 95, an offset of 10 and a clamp at 100, the clamp
// first gives back 105 and then the offset comes off, leaving 95. Removing the offset first would
// take it from the clamped 100.
void DynamicWidget::UnapplyFilters() {
    for (auto& [name, clamp] : m_clamps) clamp->Restore();
    for (auto& [name, oscillation] : m_oscillations) oscillation->Remove();
}

// Clamps come last so that they limit the value with its offsets. f is the time the oscillations
// advance; 0 puts them back where they stood.
void DynamicWidget::ApplyFilters(float f) {
    for (auto& [name, oscillation] : m_oscillations) oscillation->Apply(f);
    for (auto& [name, clamp] : m_clamps) clamp->Apply();
}

namespace {

// A filter replaces the one of its name.
template <class Filter>
void PutFilter(std::map<std::wstring, std::unique_ptr<Filter>>& filters, std::unique_ptr<Filter> filter) {
    const std::wstring name = filter->GetName();
    filters.erase(name);
    filters.emplace(name, std::move(filter));
}

}  // namespace

void DynamicWidget::AddOscillation(std::unique_ptr<Oscillation> oscillation) {
    if (!oscillation) return;
    // Undo is asked so that a replaced oscillation of the same name takes its offset with it and
    // the new one starts from plain values.
    ChangeFilters(true, [&] { PutFilter(m_oscillations, std::move(oscillation)); });
    m_smoothWork = true;
}

void DynamicWidget::StopOscillation(const std::wstring& name, bool undo) {
    // Without undo the properties keep what the oscillation last gave them.
    if (m_oscillations.contains(name)) ChangeFilters(undo, [&] { m_oscillations.erase(name); });
}

void DynamicWidget::StopAllOscillations(bool undo) {
    // With undo the clamps are lifted too and then limit the values free of any oscillation.
    ChangeFilters(undo, [&] { m_oscillations.clear(); });
}

void DynamicWidget::AddClamp(std::unique_ptr<ClampSet> clamp) {
    if (!clamp) return;
    ChangeFilters(true, [&] { PutFilter(m_clamps, std::move(clamp)); });
    m_smoothWork = true;
}

void DynamicWidget::StopClamp(const std::wstring& name, bool undo) {
    if (m_clamps.contains(name)) ChangeFilters(undo, [&] { m_clamps.erase(name); });
}

void DynamicWidget::StopAllClamps(bool undo) {
    ChangeFilters(undo, [&] { m_clamps.clear(); });
}

// Starts from the value at the call. A name that is not animatable does nothing.
void DynamicWidget::TweenPropertyTo(const std::wstring& name, float to, float time) {
    int bits = 0;
    float* p = FindAnimatableProperty(name, bits);
    if (!p) return;
    AddController(std::make_unique<Tweener>(L"", this, std::make_unique<Linear>(),
                                            std::vector<PropertyRange>{{p, *p, to}}, time, bits, 0.0f));
}

void DynamicWidget::TweenProperty(const std::wstring& controllerName, const std::wstring& a, const std::wstring& b,
                                  float toA, float toB, float time, std::unique_ptr<EasingCurve> curve,
                                  bool relative) {
    // Both lookups OR into the same bits, so one tween reports the changes of both properties.
    // Either name may be unknown; the other is then tweened alone.
    int bits = 0;
    std::vector<PropertyRange> entries;
    // A relative target is fixed here, from the value at the call: 100 with toA 20 ends at 120.
    if (float* p = FindAnimatableProperty(a, bits)) entries.push_back({p, *p, relative ? *p + toA : toA});
    if (float* p = FindAnimatableProperty(b, bits)) entries.push_back({p, *p, relative ? *p + toB : toB});
    // Returning here leaves a running controller of the same name in place.
    if (entries.empty()) return;
    if (!curve) curve = std::make_unique<Linear>();
    AddController(std::make_unique<Tweener>(controllerName, this, std::move(curve), std::move(entries), time, bits, 0.0f));
}

void DynamicWidget::StartCircle(const std::wstring& name, int cx, int cy, float sweep, float time,
                                std::unique_ptr<EasingCurve> curve) {
    if (!curve) curve = std::make_unique<Linear>();
    AddController(std::make_unique<Circler>(name, this, &m_x, &m_y, cx, cy, sweep, time, std::move(curve),
                                            kChangePosition));
}

void DynamicWidget::StartShear(const std::wstring& name, float x, float y, float xOffset, float yOffset, float speed,
                               float accel, float decay) {
    AddController(
        std::make_unique<Shearer>(name, this, kChangeTransform, x, y, xOffset, yOffset, speed, accel, decay));
}

// Two tweens of equal length make the path: x moves evenly while y follows a parabola. They meet
// at the target because both end after time ticks.
void DynamicWidget::StartArc(int x, int y, int minDy, int maxDy, float time) {
    // Equal or reversed bounds use minDy as it is, without a random draw.
    const int rise = maxDy > minDy ? RandomIntRange(minDy, maxDy + 1) : minDy;
    AddController(std::make_unique<Tweener>(L"", this, std::make_unique<Linear>(),
                                            std::vector<PropertyRange>{{&m_x, m_x, float(x)}}, time, kChangePosition,
                                            0.0f));
    // y = start + w(t) with w = (y - start)·t - 4·rise·t·(1 - t): a parabola through both ends
    // that lies rise pixels above the straight line at half time.
    const float d = float(y) - m_y, h = 4.0f * float(rise);
    // The range is one unit long, so the curve's value is the offset in pixels. From 100 to 160
    // with rise 20, d is 60 and h is 80: at half time the offset is 20 - 10 = 10, so y is 110, 20
    // above the line's 130, and at the end it is 60.
    AddController(std::make_unique<Tweener>(L"", this, std::make_unique<ParabolicCurve>(h, d - h, 0.0f),
                                            std::vector<PropertyRange>{{&m_y, m_y, m_y + 1.0f}}, time,
                                            kChangePosition, 0.0f));
}

void DynamicWidget::RemoveWhenDone(bool on) {
    m_removeWhenDone = on;
    // The waiting is done by UpdateSmooth, which returns early unless this flag is set.
    if (on) m_smoothWork = true;
    if (on && !IsAnimating()) {
        // Cleared before the removal, since the widget may no longer exist after RemoveSelf.
        m_removeWhenDone = false;
        RemoveSelf();
    }
}

void DynamicWidget::HideWhenDone(bool on) {
    m_hideWhenDone = on;
    if (on) m_smoothWork = true;
    if (on && !IsAnimating()) {
        m_hideWhenDone = false;
        SetVisible(false);
    }
}

void DynamicWidget::DropLayerWhenDone(bool on) {
    m_dropLayerWhenDone = on;
    if (on) m_smoothWork = true;
    if (on && !IsAnimating()) {
        m_dropLayerWhenDone = false;
        SetAddBits(kPassOffscreen, false);
        RequestRedraw();
    }
}

// Returns the widget to plain drawing by dropping its subtree transform, colour mode and clipping
// together, with one redraw.
void DynamicWidget::FlattenWhenDone(bool on) {
    m_flattenWhenDone = on;
    if (on) m_smoothWork = true;
    if (on && !IsAnimating()) {
        m_flattenWhenDone = false;
        m_transformEnabled = false;
        m_colorMode = ColorMode::kPlain;
        m_clipSubtree = false;
        RequestRedraw();
    }
}

void DynamicWidget::RunIdleActions() {
    if (m_shader && IsVisible()) RequestRedraw();  // shader effects follow the clock
    if (m_removeWhenDone) {
        m_removeWhenDone = false;
        RemoveSelf();
        // Removal overrides the other waiting actions, and no member may be touched after it.
        return;
    }
    // Called again while idle, the setter acts at once and clears its own flag, so the action
    // happens one time.
    if (m_hideWhenDone) HideWhenDone(true);
    if (m_dropLayerWhenDone) DropLayerWhenDone(true);
    if (m_flattenWhenDone) FlattenWhenDone(true);
}

// Has to cover whatever UpdateSmooth acts on: work missing here would stop after one update, when
// the flag is cleared. Blinking is absent because Update handles it.
bool DynamicWidget::HasSmoothWork() const {
    return !m_controllers.empty() || !m_oscillations.empty() || !m_clamps.empty() || m_cels[kImageCels].rate > 0 ||
           m_cels[kMaskCels].rate > 0 || m_frameRateShared || m_shader || m_removeWhenDone || m_hideWhenDone ||
           m_dropLayerWhenDone || m_flattenWhenDone;
}

void DynamicWidget::UpdateSmooth(float fraction) {
    m_clock += fraction;
    // Taken before the controllers move the widget, and before the early return, so a widget at
    // rest has its last position equal to its current one.
    m_lastX = m_x;
    m_lastY = m_y;
    // Without work the rest acts on nothing; its fields are not even read.
    if (!m_smoothWork) return;
    const bool filters = !m_oscillations.empty() || !m_clamps.empty();
    // Controllers must write to plain values. Written over the filters, their results would be
    // lost when the filters are next taken off.
    if (filters) UnapplyFilters();
    for (auto it = m_controllers.begin(); it != m_controllers.end();) {
        // A controller returns true once it is finished. Destroying it here lets the idle check
        // below already see the widget as done.
        if (it->second->Update(fraction)) {
            it = m_controllers.erase(it);
        } else {
            ++it;
        }
    }
    if (filters) ApplyFilters(fraction);
    for (int index : {kImageCels, kMaskCels}) {
        CelAnimator& a = m_cels[index];
        if (!(a.rate > 0)) continue;
        a.timer += fraction;
        // A long update can take several steps: with rate 2, a timer at 1 and 5 ticks passing, the
        // timer runs 6, 4, 2, 0 and the cel advances three times.
        while (a.rate > 0 && a.timer >= a.rate) {
            RequestRedraw();
            const float left = a.timer - a.rate;
            // A rate lost in the timer's rounding would never bring it down.
            a.timer = left < a.timer ? left : 0.0f;
            AdvanceCel(index);
        }
    }
    // Before the idle actions, which may remove the widget; what they start sets the flag again.
    m_smoothWork = HasSmoothWork();
    // Stays the last statement, since the actions may remove the widget.
    if (!IsAnimating()) RunIdleActions();
}

// Knows two answers, 0 or forever, with no count of ticks to the next step. It tests the effects
// themselves and not IsAnimating, which leaves out the endless ones.
int DynamicWidget::OwnQuietTicks() const {
    const bool moving = !m_controllers.empty() || !m_oscillations.empty() || !m_clamps.empty() || m_blinkPeriod > 0 ||
                        m_cels[kImageCels].rate > 0 || m_cels[kMaskCels].rate > 0;
    const bool idleActions = m_removeWhenDone || m_hideWhenDone || m_dropLayerWhenDone || m_flattenWhenDone;
    const bool clocked = m_shader && IsVisible();
    const bool held = m_isDown && m_isOver && m_listener;
    return moving || idleActions || clocked || held ? 0 : WidgetRoot::kQuietForever;
}

// A derived class may do more in its own Update, so the promise holds for exactly this class.
bool DynamicWidget::UpdateIsIdle() const { return typeid(*this) == typeid(DynamicWidget) && HasIdleUpdate(); }

void DynamicWidget::Update() {
    WidgetManager* manager = GetManager();
    if (m_isDown && m_isOver && m_listener && manager) m_listener->OnButtonHeld(m_id);
    if (m_blinkPeriod > 0) {
        ++m_blinkCounter;
        // The count restarts at the end of a period. A start beyond it runs on to the next
        // multiple of the half period: 25 with a period of 20 stays hidden until 30.
        if (m_blinkCounter % (m_blinkPeriod / 2) == 0 && m_blinkCounter >= m_blinkPeriod) {
            m_blinkCounter = 0;
            if (m_blinksRemaining > 0 && --m_blinksRemaining == 0) {
                // With the period at 0 the call below shows the widget, so a counted blink ends
                // visible.
                m_blinkPeriod = 0;
                UpdateWorkChanged();
            }
        }
        // Set on every update while blinking, so visibility set from elsewhere lasts until the
        // next one.
        SetVisible(!(m_blinkPeriod != 0 && (m_blinkCounter < 0 || m_blinkCounter >= m_blinkPeriod / 2)));
    }
}
