// The program's icon as SVG text (program_icon.svg beside this file, built in as a
// resource); the GUI part draws it (platform/gui/program_icon.h), the autostart entry
// stores it.
#pragma once
#include <QByteArray>

// The SVG text; empty when the resource is not built in.
QByteArray program_icon_svg();
