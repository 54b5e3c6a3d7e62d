// The user-info refresh: the account's details fetched from the site, logged and shown on
// the main page; an expired cookie is recognised by an empty face address.
#pragma once

class MainWindow;

void fetch_user_info();
void fetch_user_info_thread();
// Connects the refresh to the main window's label, timer and start-up sequence.
void install_user_info_handlers(MainWindow& window);
