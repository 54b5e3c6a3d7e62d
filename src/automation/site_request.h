// A request to the site as the logged-in user: the session cookie goes with it, the cookies
// the reply sets are merged back into the session, and the reply comes back decoded to GBK
// together with what the request routine said about it, so a caller can tell a refusal from
// a request that never got an answer.
#pragma once
#include "common/text.h"
#include "web/json_text.h"

constexpr int kSiteGet = 0;
constexpr int kSitePost = 1;

struct SiteAnswer {
    Text status;            // the routine's status: "200 OK", or the error text of the step that failed
    bool replied = false;   // a whole HTTP reply came: headers read and the body not cut off
    int http_status = 0;    // the reply's status number; 0 when no header was read
    Text code;              // the JSON code as read (between `code":` and ","); "" when missing
    Text message;           // the JSON message ("message", else "msg") as one shown line
    Text body;              // the decoded body

    // The site accepted: a whole reply with code 0 (a cut one may hold a code it never finished).
    bool ok() const { return replied && code == "0"; }
    // A field read from the reply, or the routine's status when no whole reply came or the
    // server failed without it: the tail of a line that reports an unexpected value says what
    // really happened.
    Text field_or_failure(const Text& field) const {
        return !replied || (field.empty() && http_status >= 500) ? status : field;
    }
    Text code_or_failure() const { return field_or_failure(code); }
    // No whole reply, or the server's own failure: nothing in it speaks for the account.
    bool server_failed() const { return !replied || http_status >= 500; }
    // The message shown as asked (a message box keeps its line breaks).
    Text message_as(Shown shown) const;
};

SiteAnswer site_request(const Text& url, int method = kSiteGet, const Text& body = {});
// The same on the live site's API host, path and query appended to its address.
SiteAnswer live_request(const Text& path, int method = kSiteGet, const Text& body = {});
// The same on the main site's API host.
SiteAnswer main_request(const Text& path, int method = kSiteGet, const Text& body = {});

// An id read from a reply that goes back into an address or a form: a plain decimal number,
// which can add no field or path of its own.
bool is_site_id(const Text& text);
