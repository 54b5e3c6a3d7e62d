// The maker's two short texts: the broadcast shown once on the start page, and the notice
// logged at start-up and on every tick of the update timer. Both run on the UI thread.
#pragma once

// Fetches the broadcast over plain http and makes it the caption of broadcast_label (empty
// when the fetch fails). Blocks the UI thread until the reply is read.
void fetch_broadcast_label();
// Fetches the notice over https and logs it after "[ 公 告 ] " (the bare prefix when the
// fetch fails). A call while a fetch runs (through its request's event pump) does nothing.
void fetch_notice();
// Connects both to the start-up sequence and the notice to the update timer.
void install_notices();
