// The program's one icon (platform/program_icon.svg, built in as a resource): the
// windows, the tray and the autostart entry show it.
#pragma once
#include <QIcon>

#include "platform/program_icon_svg.h"

// The icon drawn at the usual sizes; null when the resource is not built in.
QIcon program_icon();
