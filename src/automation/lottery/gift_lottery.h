// The gift lottery: the maker's gift server announces the live site's lotteries over a plain
// TCP connection, and each announcement is joined as the logged-in user. Small-TV (gift)
// lotteries are always joined; guard lotteries only while the guard monitor is loaded, their
// awards going into its window. A small-TV join answered with code "400" means the account
// is in the black room: it is shown on the main window and every later announcement is
// dropped until the next start. The program never sends anything to the gift server.
#pragma once
#include "common/text.h"

class FunctionCentreWindow;
class TcpClient;

constexpr int kGiftServerRetryMs = 60000;

// The main window's gift-server client.
TcpClient& gift_server_client();

// The search: fetches the server's address ("host|port") from the maker's first host and
// connects twice (the server expects a short connection before the lasting one). Blocking;
// on a worker, or on the UI thread at start-up. A search while another runs logs the conflict.
// Each connect is made only while the lottery is switched on (g_autogift); otherwise the
// search ends there, unconnected and without a further line.
void connect_gift_server();
// Worker body: the search. Start it with start_detached.
void connect_gift_server_thread();

// Events of the client (UI thread): one batch of bytes is one announcement.
void on_gift_server_data_arrived(const Bytes& message);
void on_gift_server_disconnected();
// gift_server_timer's tick: a new search on a worker while the lottery is switched on;
// otherwise the timer stops.
void on_gift_server_timer_tick();

// Handler of the function centre's gift_lottery_button: its caption decides on or off.
void toggle_gift_lottery(FunctionCentreWindow& window);

// After the guard monitor closed: drops the connection and, while the lottery is switched on,
// starts a new search.
void restart_gift_server_after_monitor_closed();

// Connects the client's events, the timer, the switch, the guard monitor button and the
// start-up step to their hooks.
void install_gift_lottery();
