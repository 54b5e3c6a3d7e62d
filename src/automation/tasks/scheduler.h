// When the daily account tasks and the jury voting run without the user: once in the first
// tick of the main window's ten-minute daily_timer after midnight, and once at start-up for
// every task whose switch was saved as on. Everything here runs on the UI thread and the
// tasks run synchronously on it.
#pragma once

// Handler of daily_timer: outside hour 0 it re-arms the nightly run; the first tick of hour 0
// runs the daily tasks once. A tick that arrives while a run is still going (its requests
// let window events run) starts nothing.
void on_daily_timer_tick();

// The switched-on tasks in their fixed order: daily bag, main-site visit, live-site sign-in,
// silver to coin, jury voting (the autovote key, read at every run), double-watch award.
// Each task reports its own outcome and none stops the ones after it.
void run_daily_tasks();

// Start-up step, run when the settings file exists: each task key that reads exactly "1"
// sets its flag and runs the task once (double-watch award included); "heart" starts the
// room heartbeat and "autosend" loads the gift bag window hidden so its auto-send timer runs.
void apply_saved_task_settings();

// Connects the timer handler and the start-up step to their hooks.
void install_scheduler();
