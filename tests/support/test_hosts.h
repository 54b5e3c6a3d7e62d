// Points the program's address settings at a hosts.ini written for the test, in a run
// directory of its own, so that https requests trust the fixture server's test CA.
#pragma once
#include <string>

// Writes hosts.ini (ini_text, plus "[tls] ca_file=" naming the test CA unless ini_text names
// one) into a fresh run directory and makes the addresses read it again.
void use_test_hosts(const std::string& ini_text = "");

#include <gtest/gtest.h>

#include "fakes/fixture_server.h"
#include "platform/ui_thread.h"

// A test with one plain-http fixture server and the test hosts in force.
class FixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override { use_test_hosts(); }
    void TearDown() override { set_pump_hook(nullptr); }
    std::string url(const std::string& target) { return server.base_url() + target; }
    fixture::RecordedRequest last() {
        auto all = server.requests();
        return all.empty() ? fixture::RecordedRequest{} : all.back();
    }
    fixture::FixtureServer server;
};
