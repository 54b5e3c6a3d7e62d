// Starting another program: directly, with an argument vector, never through a shell.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Starts program (a full path) with args after its own name, in a session of its own, and
// does not wait for it. False when it could not be started. The child is not reaped: the
// callers end the process soon after.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args = {});

// Tests: stands in for the real start (a test run must not start programs). nullptr restores it.
using Spawner = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void set_spawner_for_tests(Spawner spawner);
