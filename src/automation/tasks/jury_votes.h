// The site's community jury: its requests, the fields read from their replies and the
// voting loop. Every request goes to the main site's API host with the session cookie
// (merged back), and every reply is read as decoded GBK text. UI thread only: requests
// let pending window events run.
#pragma once
#include "automation/site_request.h"
#include "common/text.h"

// Fields of a jury reply body as read; "" when the markers are missing.
Text jury_reply_rest_days(const Text& reply);
Text jury_reply_case_id(const Text& reply);

// The membership status request; the decoded reply is also kept in g_jury_status_reply.
SiteAnswer request_jury_status();
// The application; the decoded reply is also kept in g_jury_apply_reply.
SiteAnswer request_jury_application();

// Fetches one case after another and votes on each until the site refuses a vote, hands out
// no case id or one already voted on in this run, or 50 votes have been cast; then logs the
// end and returns. A case that ends the loop is neither opened nor voted on. Called by the window's
// switch and by the daily run. A call made while a loop is already running (from an event
// served during one of its requests) returns at once and logs nothing.
void run_jury_votes();
