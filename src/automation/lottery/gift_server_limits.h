// What the gift server's messages can make the program do. The server is outside the user's
// hands, so it gets a budget: at most 5 joins and 10 log lines in any one second of the clock's
// tick. What goes beyond is dropped and counted, and one line a minute says how much was
// dropped. UI thread (the client's data event).
#pragma once
#include "common/text.h"

constexpr int kGiftServerJoinsPerSecond = 5;
constexpr int kGiftServerLinesPerSecond = 10;
constexpr int kGiftServerDropReportMs = 60000;

// True when a join may go out now; false counts a dropped join.
bool take_gift_server_join();
// Logs a line caused by a gift-server message, or counts it as dropped.
void log_from_gift_server(const Text& line);
// The budgets and counts as a fresh start leaves them.
void reset_gift_server_limits();
