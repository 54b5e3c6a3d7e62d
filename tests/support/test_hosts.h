// Points the program's address settings at a hosts.ini written for the test, in a run
// directory of its own, so that https requests trust the fixture server's test CA.
#pragma once
#include <string>

// Writes hosts.ini (ini_text, plus "[tls] ca_file=" naming the test CA unless ini_text names
// one) into a fresh run directory and makes the addresses read it again.
void use_test_hosts(const std::string& ini_text = "");
