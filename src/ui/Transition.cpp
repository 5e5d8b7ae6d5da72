/*
 * Captures the screen before adding the next menu as a dialog, so the picture its child shows is
 * of the state without that menu.
 */
#include "ui/Transition.h"

#include "app/ToviAppBase.h"
#include "render/ImageSurface.h"

Transition::Transition(const std::wstring& animation, Menu* next, bool drawTree) : Menu(nullptr, false, false) {
    PlayAnimationByName(animation);
    SetZOrder(kZOrder);
    CaptureScreenshot(drawTree);
    AddNamedChild(L"screenshot", new DynamicWidget(0, 0, GetScreenshot(), 1.0f));
    if (!next) return;
    if (gAppBase) gAppBase->AddDialog(next);
    SetVariable(L"menu", WidgetValue(next));
}
