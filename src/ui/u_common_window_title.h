#pragma once

class QWidget;

// Qt never leaves a title bar empty: a window whose title is empty shows the program's name instead.
// This puts the window's own title into its title bar exactly, the empty one included. It acts on X11
// and on Windows (elsewhere it does nothing) and must run each time the window has been created, before it is
// mapped: from its first show event, for instance.
void ShowTitleExactly(QWidget *window);
