#pragma once

#include <QString>

// A text as one line of the log. CR, LF, the other C0 controls, DEL, NEL and the Unicode line and
// paragraph separators are shown escaped ("\x0D", "\u2028"), so that no value, server message or file
// name that a line quotes can end the line and write one of its own into the window or the journal. The
// escapes are printable, so escaping a line twice changes nothing; a line without such characters is
// returned as it is.
QString LogLineText(const QString &text);
