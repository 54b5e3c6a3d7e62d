/*
 * Converts through UTF-8 both ways, and the path back to GBK is lossy.
 */
#include "platform/qt_text.h"

#include "platform/codepage.h"

QString to_qstring(const Text& gbk) {
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text from_qstring(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return utf8_to_gbk_lossy(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
