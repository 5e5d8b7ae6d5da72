#include "ui/widgets/UiHost.h"

#include "app/ToviAppBase.h"

namespace {

UiHost gDefaultHost;
UiHost* gHost = &gDefaultHost;

}  // namespace

// The frame's own queue, which lives as long as the frame: widgets still leave the tree while the
// application object is taken down, after the application's host is gone.
void UiHost::DeleteLater(Widget* widget) { QueueWidgetDeleteInFrame(widget); }

const std::wstring& UiHost::GetPlayerName() const {
    static const std::wstring kNone;
    return kNone;
}

UiHost& GetUiHost() { return *gHost; }
void SetUiHost(UiHost* host) { gHost = host ? host : &gDefaultHost; }
