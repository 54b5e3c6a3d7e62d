/*
 * Reads the built-in resource whole; an unopenable resource yields an empty array.
 */
#include "platform/program_icon_svg.h"

#include <QFile>

QByteArray program_icon_svg() {
    QFile file(QStringLiteral(":/lanzhou/program_icon.svg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
