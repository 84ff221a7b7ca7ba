#pragma once
// What a screen reader is told of a control beyond what the system's own
// object for its class says: a name where the control shows none, or where
// its label is not the window just before it, and a role where the control
// draws itself. Answered to WM_GETOBJECT with the system's object wrapped,
// so that everything else (state, place, children, actions) stays the
// system's.

#include <windows.h>

#include <string>

namespace umorvek::win32 {

// Control speaks with Role (0: the role the system gives its class) and
// with Name; with Name empty, by the text of Label, or, without a label, by
// its own text. Label is read whenever a screen reader asks.
void SpeakAs(HWND Control, LONG Role, std::wstring Name = {}, HWND Label = nullptr);

// Control has just shown an alert: a screen reader speaks it now.
void AnnounceAlert(HWND Control);

} // namespace umorvek::win32
