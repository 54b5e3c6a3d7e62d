// Opening an address in the user's default browser (the desktop's URL handler). Tests install
// a stand-in so that no browser is ever started.
#pragma once
#include <functional>
#include "common/text.h"

// True when text is a whole http or https address with a host: no blanks or control
// characters inside it. Anything else (file:, javascript:, a command line) is not one.
bool is_web_url(const Text& text);

// Opens the address in the default browser when it is a web address; false (and nothing
// opened) otherwise, or when the desktop refused it. Runs the opener on the UI thread.
bool open_web_url(const Text& url);

// Tests: receives every address that would be opened; nullptr restores the desktop opener.
void set_url_opener_for_tests(std::function<void(const Text&)> opener);
