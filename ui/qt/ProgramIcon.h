#pragma once
// The program's icon for window lists, task bars and the dialogs' frames:
// the picture of packaging/umorvek.svg, drawn here at each size it is shown,
// so that no image plug-in is needed to read it.

#include <QIcon>

QIcon ProgramIcon();
