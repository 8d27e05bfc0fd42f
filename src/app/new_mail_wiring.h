#pragma once
// Connects the new-mail presenter to the application: it plays the chosen
// sound, its notifications go
// through the desktop's notification server, and responses to them act on
// the store, the engine, the main window and the compose core.

class QObject;
class QQmlEngine;

namespace quirn {

class NotificationResponses;
class NotchModel;
struct NewMailPanelRequest;

void wireNewMailPresenter(NotificationResponses &notifications);
// The alert panel's window, made in `qml`'s engine at the top centre of the
// screen under the pointer (else the primary one).
void installAlertPanel(QQmlEngine &qml);
// The alert's model with the application's actions; the presenter gets its
// callbacks.
NotchModel *makeNotchModel(const NewMailPanelRequest &request, QObject *parent);

}  // namespace quirn
