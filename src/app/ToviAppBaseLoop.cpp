// The ticks of ToviAppBase; MainLoop decides when they come.
#include "app/ToviAppBase.h"
#include "render/ImageSurface.h"
#include "media/TrackInterface.h"
#include "platform/Heap.h"

bool ToviAppBase::UpdateStep() {
    if (m_loop.IsIdle()) return false;
    if (m_loading.resourcesLoaded && !m_loading.completionHandled) {
        m_loading.completionHandled = true;
        m_loading.drawDelay = false;
        OnLoadingCompleted();
    }
    UpdateOnce();
    return true;
}

void ToviAppBase::UpdateOnce() {
    m_loop.GetTimer().CountUpdate();
    if (!m_input.IsMinimized() && m_widgetManager->UpdateWidgets()) m_loop.GetTimer().CountDirtyUpdate();
    if (GetTrackInterface()) GetTrackInterface()->Update();
}

int ToviAppBase::QuietTicks() const {
    if (TrackInterface* tracks = GetTrackInterface(); tracks && tracks->IsFading()) return 0;
    return m_widgetManager->QuietTicks();
}

void ToviAppBase::UpdateSmooth(float ticksPerFrame) {
    if (!m_input.IsMinimized()) m_widgetManager->UpdateFrameSmooth(ticksPerFrame);
}

// Loading drew the most it will for a while: the draw back end's scratch arrays go.
void ToviAppBase::OnLoadingCompleted() { FreeTexturedDrawArrays(); }

// Only after a run that freed something (a screen that left): the device's walk over every surface
// would cost a game at rest on each frame. While the resources load, their thread makes surfaces.
void ToviAppBase::FlushDeletesAndDevice() {
    if (!m_loop.FlushDeferredDeletes() || !m_loading.completionHandled) return;
    if (m_device) m_device->Flush();
    platform::ReturnFreeHeapPages();
}

void ToviAppBase::DropQueuedInput() {
    m_input.ClearQueue();
    Mute();
}
