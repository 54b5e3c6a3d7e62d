// The main window's side panel: a frameless window of its own, 280 pixels wide, standing
// just beyond the main window's right edge and following it as its shadow does, so that it
// never covers anything of the main window.
#pragma once

class Control;
class QRect;
class QWidget;

// Makes the panel for owner, shown while the control is visible and the owner is on screen;
// returns the page its controls go on.
QWidget* make_side_panel(QWidget* owner, Control& control);

// Where the panel stands across: just beyond the owner's right edge; where that would put
// part of it off the screen that holds the owner, on the owner's left instead; where neither
// side has room, as far right as the screen allows. An empty screen leaves it beyond.
int side_panel_x(const QRect& owner, const QRect& screen, int width);
