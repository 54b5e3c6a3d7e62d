// The log box shown read-only on the main page: the text as it stands, then each line as it comes.
#pragma once

#include "shell/log_box.h"

class QPlainTextEdit;

void show_log_in(QPlainTextEdit* view, LogBox& box = log_box());
