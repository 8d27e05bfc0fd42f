#pragma once
// Connects the new-mail presenter to the application: it plays the chosen
// sound, its notifications go
// through the desktop's notification server, and responses to them act on
// the store, the engine, the main window and the compose core.

namespace quirn {

class NotificationResponses;

void wireNewMailPresenter(NotificationResponses &notifications);

}  // namespace quirn
