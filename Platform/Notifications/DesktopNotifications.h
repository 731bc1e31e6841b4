#pragma once
// The desktop's notification service, reached on the session bus. Main thread only.

// Shows one notification (summary: the application's name; body: the notice's text). False, with
// nothing shown, when no notification service answers on the session bus.
[[nodiscard]] bool ShowDesktopNotification(const char* summary, const char* body);
