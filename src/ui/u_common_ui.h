#pragma once

class QWidget;

// Gives the control the keyboard focus when it can take it (it and every parent shown and enabled);
// does nothing otherwise and never raises.
void SafeSetFocus(QWidget *control);
