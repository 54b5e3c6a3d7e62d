// The program's one icon (program_icon.svg beside this file, built in as a resource): the
// windows, the tray and the autostart entry show it.
#pragma once
#include <QByteArray>
#include <QIcon>

// The SVG text; empty when the resource is not built in.
QByteArray program_icon_svg();
// The icon drawn at the usual sizes; null when the resource is not built in.
QIcon program_icon();
