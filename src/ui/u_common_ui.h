#pragma once

#include <QFont>
#include <QSize>
#include <functional>

class QObject;
class QWidget;

// A handler that is told only who raised the event. An unassigned one is simply not called.
using TNotifyEvent = std::function<void(QObject *sender)>;

// Gives the control the keyboard focus when it can take it (it and every parent shown and enabled);
// does nothing otherwise and never raises.
void SafeSetFocus(QWidget *control);

// Centres the window, frame included, on the available area of its screen. outerSize is the size of
// the window with its frame; an empty size takes the one the window has now.
void CenterOnScreen(QWidget *window, QSize outerSize = {});

// Tahoma at the given pixel height, the face of every window and dialog; where Tahoma is not installed
// the narrow face closest to it stands in, so captions keep within the places laid out for them.
QFont TahomaFont(int pixelSize, bool bold = false);
