// The account's once-a-day tasks (silver to coin, daily gift bag, main-site visit, live-site
// sign-in, double-watch award), the one-shot free-silver request of the silver box, and the
// function-centre switches that turn the tasks on and off.
//
// Each task sends its requests with the session cookie, reads one field of the reply and
// reports only through log lines; nothing is retried. The daily run and the start-up call
// the tasks directly on the UI thread.
#pragma once

class FunctionCentreWindow;

void exchange_silver_to_coin();
// Two requests, always both, each reporting on its own.
void receive_daily_bag();
// The visit alone; false when nothing came back (no connection, no reply, an empty body).
// It logs nothing itself.
bool visit_main_site();
// The visit, then the caller's done line, or "ERROR 主站签到出错" when it failed.
void report_main_site_visit(const char* done_line);
void sign_in_live_site();
// Turned away with a conflict line, and without a request, while another run holds
// g_double_watch_busy.
void receive_double_watch_award();
// Body of the worker the double-watch switch starts.
void receive_double_watch_award_thread();

// Function-centre handlers (UI thread), given the open window.
void toggle_silver_to_coin(FunctionCentreWindow& window);
void toggle_daily_bag(FunctionCentreWindow& window);
void toggle_main_site_sign_in(FunctionCentreWindow& window);
void toggle_live_site_sign_in(FunctionCentreWindow& window);
// Runs the award on a detached worker and returns at once.
void toggle_double_watch_reward(FunctionCentreWindow& window);
void on_function_centre_silver_box_clicked(FunctionCentreWindow& window);

// Connects the handlers above to the function centre's hooks.
void install_daily_tasks();
