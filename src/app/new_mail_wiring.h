#pragma once
// Connects the new-mail presenter to the application: it plays the chosen
// sound, its notifications go
// through the desktop's notification server, and responses to them act on
// the store, the engine, the main window and the compose core.

class QObject;

namespace quirn {

class NotificationResponses;
class NotchModel;
class WindowOpener;
struct NewMailPanelRequest;

void wireNewMailPresenter(NotificationResponses &notifications);
// The alert panel's window, made by `windows` at the top centre of the
// screen under the pointer (else the primary one).
void installAlertPanel(WindowOpener &windows);
// Before `windows` goes: no alert is made or closed through it any more.
void removeAlertPanel();
// The alert's model with the application's actions; the presenter gets its
// callbacks.
NotchModel *makeNotchModel(const NewMailPanelRequest &request, QObject *parent);

}  // namespace quirn
