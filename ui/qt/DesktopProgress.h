#pragma once
// What the desktop shows of a run beyond the window: its share in the
// launcher's entry of the program, where the desktop keeps one, and a
// notification when it ends unseen. Both go over the session's D-Bus, when
// the program was built with Qt's D-Bus module and the session has a bus;
// otherwise there is nothing to tell and nothing is told.

#include <QString>

class TDesktopProgress {
public:
    // From 0 to 1000; -1 hides the share, as does Clear.
    void Show(int Permille);
    void Clear();
    // A notification, where a notification service runs or can be started.
    void Notify(const QString& Title, const QString& Text);

private:
    // The share last sent, so that an unchanged one is not sent again.
    int Shown = -1;
};
