// The display boundary: program text (GBK) to and from Qt strings. The only place GBK and
// QString meet.
#pragma once
#include <QString>
#include "common/text.h"

// "\r\n" stays as it is; views that show line breaks handle it.
QString to_qstring(const Text& gbk);
// Characters outside GBK become "?".
Text from_qstring(const QString& s);
