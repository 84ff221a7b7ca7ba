#pragma once
// The program's message boxes: the system's look (a dialog of class
// #32770, the message in the static control 0xFFFF, the buttons IDYES,
// IDNO and IDOK), the message font at the box's DPI, and the box sized from
// the text as that font measures it, so that no line is cut short at any
// scale or in any font.

#include <windows.h>

#include <string>

namespace umorvek::win32 {

enum class TMessageKind { Question, Error, Warning, Information };

// Shows Text under Title, modal to Owner (which may be null), and waits for
// the answer: a Question has Yes and No, No the default, and is answered
// with a button only; the others have OK, which Escape presses too. True
// for Yes and for OK.
bool ShowMessage(HWND Owner, const std::wstring& Title, const std::wstring& Text, TMessageKind Kind);

} // namespace umorvek::win32
