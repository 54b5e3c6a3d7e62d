// The gift bag window on the desktop (automation/gifts/gift_bag.h holds the window itself).
#pragma once

class GiftBagWindow;
class QTreeWidget;
class QWidget;

// Makes the window and its frame and runs its created handler (UI thread).
QWidget* create_gift_bag_window();
// The window's list view, or null before its frame is made.
QTreeWidget* gift_bag_list_view(const GiftBagWindow& window);
// Registers the window and connects the main window's button.
void install_gift_bag();
