// Opening an address in the user's default browser: the desktop's URL handler (xdg-open)
// started with the address as its one argument, never through a shell. Tests install a
// stand-in so that no browser is ever started.
#pragma once
#include <functional>
#include "common/text.h"

// True when text is a whole http or https address with a host: it begins with "http://" or
// "https://" in lower case and holds no blanks or control characters. Anything else
// (file:, javascript:, a command line, "HTTP://") is not one.
bool is_web_url(const Text& text);

// Opens the address in the default browser when it is a web address; false (and nothing
// opened) otherwise, or when the desktop's handler could not be started.
bool open_web_url(const Text& url);

// Tests: receives every address that would be opened; nullptr restores the desktop opener.
void set_url_opener_for_tests(std::function<void(const Text&)> opener);
