/*
 * Checks the gift lottery from the gift server search to the joins it makes. The search reads the
 * address file from the fake maker, connects to the fake gift server twice and logs each stage;
 * announcements the server sends are parsed, sent to the fake site as joins, and their results
 * logged or shown in the guard monitor. A failed search switches the lottery off and stops the
 * retry timer, while a lost connection arms a one-minute retry that the manual timers advance by
 * hand. Each test starts from the fixture's fresh start state, and announce waits until each
 * message has been handled before anything is checked.
 */
#include "gift_lottery_fixture.h"
#include "support/gui/views.h"
#include "shell/gui/main_window_view.h"

using namespace lottery_test;

// Each accepted form of the address file leads to the same four log lines and two connections, the
// first closed and the second kept. The file is split on bars with an empty last piece dropped,
// and a trailing CRLF stays in the port field yet still connects.
TEST_F(GiftLotteryTest, TheSearchReadsTheMakersFileAndConnectsTwice) {
    const std::string port = std::to_string(server.port());
    const struct {
        std::string file;
        std::vector<Text> fields;
    } cases[] = {
        {"127.0.0.1|" + port, {"127.0.0.1", port}},
        {"127.0.0.1|" + port + "|", {"127.0.0.1", port}},  // an empty last piece is dropped
        {"localhost|" + port + "\r\n", {"localhost", port + "\r\n"}},
    };
    std::size_t connections = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        maker.set_file(fixture::kGiftServerFile, c.file);
        maker.clear_journal();
        log_box().reset_for_tests();
        // Set to the retry period so the check below shows a successful search putting it back to
        // 0.
        w.gift_server_timer.set_period(kGiftServerRetryMs);

        connect_gift_server();
        EXPECT_EQ(logged(), lines({kSearching, kFound, kFirstOk, kConnected}));
        // Connections are counted across cases on the one server, so each case waits for two more
        // than the last.
        ASSERT_TRUE(server.wait_for_connections(connections + 2));
        // The first connection opens and closes; the second one lasts.
        EXPECT_TRUE(server.wait_for_client_close(connections));
        EXPECT_FALSE(server.client_closed(connections + 1));
        connections += 2;
        EXPECT_TRUE(gift_server_client().connected());
        EXPECT_EQ(w.gift_server_timer.period(), 0);
        EXPECT_EQ(g_gift_server_search_busy.load(), 0);
        // The raw file text is kept as read, apart from the parsed fields.
        EXPECT_EQ(g_gift_server_text.get(), c.file);
        EXPECT_EQ(g_field_lists.with([](FieldLists& f) { return f.gift_server_fields.items(); }), c.fields);

        const std::vector<fixture::MakerRequest> journal = maker.journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].host, MakerHost::kFirst);
        // The file is fetched from the first maker host, without the session cookie.
        EXPECT_EQ(journal[0].request.request_line(), "GET /vl/giftserver.txt HTTP/1.1");
        EXPECT_FALSE(journal[0].request.has_header("Cookie"));
    }
}

// Every bad file ends the search with the lottery flag off, the retry period cleared and no
// connection. A file that cannot be parsed logs the error line right after the searching line; an
// address that parses but cannot be reached logs the found line, then the unavailable line.
TEST_F(GiftLotteryTest, AFailedSearchSwitchesTheLotteryOffAndStopsTheRetry) {
    // A stopped server gives a port nobody listens on, so connecting to it is refused.
    FakeGiftServer stopped;
    stopped.stop();
    const std::string refused = std::to_string(stopped.port());
    const struct {
        const char* name;
        std::string file;
        Text last_line;
    } cases[] = {
        {"empty file", "", kBadFile},
        {"host alone", "127.0.0.1", kBadFile},
        {"three fields", "127.0.0.1|1|2", kBadFile},
        {"refused", "127.0.0.1|" + refused, kUnavailable},
        {"empty host", "|" + std::to_string(server.port()), kUnavailable},
        {"huge port", "127.0.0.1|99999999999999999999999", kUnavailable},
        {"a good address past the 1 MiB ceiling", server.address_file() + std::string(std::size_t{2} << 20, ' '),
         kBadFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maker.set_file(fixture::kGiftServerFile, c.file);
        log_box().reset_for_tests();
        g_gift_lottery_enabled.store(1);
        w.gift_server_timer.set_period(kGiftServerRetryMs);

        connect_gift_server();
        // The case's last line picks which of the two log shapes is expected.
        const Text expected = c.last_line == kBadFile ? lines({kSearching, kBadFile})
                                                      : lines({kSearching, kFound, kUnavailable});
        EXPECT_EQ(logged(), expected);
        EXPECT_EQ(g_gift_lottery_enabled.load(), 0);
        EXPECT_EQ(w.gift_server_timer.period(), 0);
        EXPECT_EQ(g_gift_server_search_busy.load(), 0);
        EXPECT_FALSE(gift_server_client().connected());
    }
    // A missing file reads as an empty one.
    maker.script(MakerHost::kFirst, fixture::kGiftServerFile, {{404, "", {}}});
    log_box().reset_for_tests();
    connect_gift_server();
    EXPECT_EQ(logged(), lines({kSearching, kBadFile}));
    EXPECT_EQ(server.accepted(), 0u);
    EXPECT_TRUE(read_setting("tools", "autogift").empty());  // the key is left alone
}

// With the connect timeout cut to 300 ms, this server lets the first check pass but not the second
// connect, so the search logs the first success, then the failed second check, and ends with the
// lottery off.
TEST_F(GiftLotteryTest, ASecondConnectThatFailsEndsUnconnected) {
    FakeGiftServer full({/*queue_only=*/true});
    maker.set_file(fixture::kGiftServerFile, full.address_file());
    gift_server_client().set_connect_timeout_ms(300);
    g_gift_lottery_enabled.store(1);

    connect_gift_server();
    EXPECT_EQ(logged(), lines({kSearching, kFound, kFirstOk, kSecondFailed}));
    EXPECT_FALSE(gift_server_client().connected());
    EXPECT_EQ(g_gift_lottery_enabled.load(), 0);
    EXPECT_EQ(g_gift_server_search_busy.load(), 0);
}

// A search started while another holds the busy flag logs a conflict and returns at once without
// touching the first; the first, once released, finishes and connects, and the maker sees only one
// request.
TEST_F(GiftLotteryTest, ASearchWhileAnotherRunsLogsTheConflictAndLeavesItAlone) {
    // The latch holds back the maker's reply, so the detached search stays in progress until
    // release.
    std::shared_ptr<fixture::SiteLatch> latch = maker.hold(MakerHost::kFirst, fixture::kGiftServerFile);
    start_detached(connect_gift_server_thread);
    ASSERT_TRUE(latch->wait_arrived());
    connect_gift_server();
    EXPECT_EQ(logged(), lines({kSearching, "[冲突] 发现线程冲突：寻找礼物服务器"}));
    // The busy flag still belongs to the held search.
    EXPECT_EQ(g_gift_server_search_busy.load(), 1);
    latch->release();
    ASSERT_TRUE(search_ended(1));
    EXPECT_EQ(maker.journal_size(), 1u);
    EXPECT_TRUE(gift_server_client().connected());
}

// Each small TV announcement, four fields with an optional trailing bar, leads to one POST join
// carrying the room and raffle ids and the session token, then a log line chosen by the reply's
// code; the idle check count goes back to 0 each time. Code 0 logs the join; another code, or a
// reply without one, logs an unknown error with that code, possibly empty.
TEST_F(GiftLotteryTest, ASmallTvAnnouncementIsJoinedAndItsCodeLogged) {
    connect_at_startup();
    const struct {
        const char* name;
        std::string message;  // GBK, as the server sends it
        std::string reply_utf8;
        Text line;
    } cases[] = {
        {"joined", "x|123|456|小电视", R"({"code":0,"msg":"ok","data":{}})",
         "[参加抽奖] 房间ID：123 轮数ID：456 礼物名称：小电视"},
        {"trailing bar", "x|123|456|小电视|", R"({"code":0,"data":{}})",
         "[参加抽奖] 房间ID：123 轮数ID：456 礼物名称：小电视"},
        // 億 ends in the byte of "|": a byte-wise split would make five fields of it.
        {"gbk trail byte", "x|123|456|億", R"({"code":0,"data":{}})", "[参加抽奖] 房间ID：123 轮数ID：456 礼物名称：億"},
        {"other code", "x|123|456|g", R"({"code":-403,"msg":"no"})", "[警告] 抽奖未知错误，code：-403"},
        {"no code", "x|123|456|g", "<html>busy</html>", "[警告] 抽奖未知错误，code："},
        // A line break in the name would start a forged line of the log.
        {"control bytes", "x|123|456|g\r\n[10-3  09:05:07]  \x01x", R"({"code":0,"data":{}})",
         "[参加抽奖] 房间ID：123 轮数ID：456 礼物名称：g  [10-3  09:05:07]   x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script_small_tv(c.reply_utf8);
        site.clear_journal();
        log_box().reset_for_tests();
        // Non-zero so the check below shows each handled announcement clearing it.
        g_gift_server_idle_checks.store(3);

        announce(c.message);
        EXPECT_EQ(only_join(kSmallTv), "roomid=123&raffleId=456&type=Gift&csrf_token=tok&csrf=tok&visit_id=");
        // In the control bytes case, CR, LF and the 0x01 byte each show as a space, so the name
        // stays on one log line.
        EXPECT_EQ(logged(), lines({c.line}));
        EXPECT_EQ(g_gift_server_idle_checks.load(), 0);
    }
    EXPECT_EQ(g_in_black_room.load(), 0);
    EXPECT_FALSE(w.control(MainRole::black_room_label).visible());
}

// A join answered with code 400 logs the black room warning, sets the flag and shows the main
// window's label. From then on every announcement, small TV, guard or malformed, is dropped with
// no join, no log line and no change to the idle count, while the connection stays.
TEST_F(GiftLotteryTest, CodeFourHundredMeansTheBlackRoomAndEveryLaterAnnouncementIsDropped) {
    connect_at_startup();
    script_small_tv(R"({"code":400,"msg":"banned"})");
    announce("x|123|456|g");
    EXPECT_EQ(logged(), lines({"[警告] 当前账号可能已经进入小黑屋！"}));
    EXPECT_EQ(g_in_black_room.load(), 1);
    EXPECT_TRUE(w.control(MainRole::black_room_label).visible());

    // With the monitor open, guard announcements would otherwise be joined.
    open_monitor();
    site.clear_journal();
    log_box().reset_for_tests();
    g_gift_server_idle_checks.store(3);
    for (const char* message : {"x|123|456|g", "ship|123|456", "junk"}) announce(message);
    EXPECT_EQ(site.journal_size(), 0u);
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(g_gift_server_idle_checks.load(), 3);
    EXPECT_TRUE(gift_server_client().connected());  // the connection itself goes on
}

// Guard announcements, named ship with at least three fields, are joined only while the guard
// monitor exists; without it they still count as handled and clear the idle count. The monitor
// appends one line per join, award or not, and hiding it keeps it loaded.
TEST_F(GiftLotteryTest, GuardAnnouncementsAreJoinedOnlyWhileTheMonitorIsLoaded) {
    connect_at_startup();
    // Without the window nothing is sent, yet the announcement counts as handled.
    g_gift_server_idle_checks.store(3);
    announce("ship|123|456");
    EXPECT_EQ(site.journal_size(), 0u);
    EXPECT_EQ(g_gift_server_idle_checks.load(), 0);
    EXPECT_EQ(logged(), "");
    // A malformed one says so, window or not.
    for (const char* malformed : {"ship|1", "ship|a|2"}) announce(malformed);
    EXPECT_EQ(logged(), lines({kShapeError, kShapeError}));
    log_box().reset_for_tests();

    open_monitor();
    std::shared_ptr<GuardMonitorWindow> monitor = open_guard_monitor();
    ASSERT_TRUE(monitor);
    QWidget* view = as_widget(monitor);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(from_qstring(view->windowTitle()), "上舰监控v1");
    EXPECT_EQ(view->size(), QSize(742, 463));
    // Hiding, unlike closing, keeps the window, so joins go on reaching it.
    monitor->control(GuardMonitorRole::guard_monitor_hide_button).fire(ControlEvent::Clicked);
    EXPECT_FALSE(view->isVisible());
    // Awards go after the box's last character; what it shows already stays untouched.
    auto* box = view->findChild<QPlainTextEdit*>("guard_monitor_output");
    ASSERT_TRUE(box);
    int removed = 0;
    // Sums the characters removed from the box's document; any non-zero total would mean shown
    // text was rewritten rather than appended to.
    QObject::connect(box->document(), &QTextDocument::contentsChange, box,
                     [&removed](int, int chars_removed, int) { removed += chars_removed; });

    // "舰长" in UTF-8, as the site sends it.
    site.script(SiteHost::kLiveApi, kGuard,
                SiteReply{200, "{\"code\":0,\"data\":{\"award_name\":\"\xe8\x88\xb0\xe9\x95\xbf\",\"award_text\":\"x1\"}}",
                          {}});
    announce("ship|123|456|789");  // four fields, still a guard announcement
    // The guard join body puts the ship id as id before roomid, unlike the small TV body.
    EXPECT_EQ(only_join(kGuard), "id=456&roomid=123&type=guard&csrf_token=tok&csrf=tok&visit_id=");
    // The date in the line is the fake clock's time spelled out in full.
    const Text award_line = "2019年10月3日9时5分7秒 roomid:123 ship_id:456 award_name:舰长 award_text:x1\r\n";
    EXPECT_EQ(monitor->control(GuardMonitorRole::guard_monitor_output).caption(), award_line);
    EXPECT_EQ(logged(), "");

    // A failed join still writes its line, with empty award fields; lines are appended.
    site.clear_journal();
    // A 500 with an empty body gives no award fields, yet the line is still written.
    site.script(SiteHost::kLiveApi, kGuard, SiteReply{500, "", {}});
    announce("ship|7|8");
    EXPECT_EQ(monitor->control(GuardMonitorRole::guard_monitor_output).caption(),
              award_line + "2019年10月3日9时5分7秒 roomid:7 ship_id:8 award_name: award_text:\r\n");
    // The widget shows the control's caption as passed through display_text.
    EXPECT_EQ(box->toPlainText(), display_text(monitor->control(GuardMonitorRole::guard_monitor_output).caption()));
    EXPECT_EQ(removed, 0);

    // The button shows the hidden window again; it is the same one.
    open_monitor();
    EXPECT_EQ(open_guard_monitor(), monitor);
    EXPECT_TRUE(view->isVisible());
}

// Closing the monitor drops the gift server connection and, while autogift is 1, starts a new
// search that reconnects; with autogift at 0 it only disconnects. Once the monitor is closed no
// guard announcement is joined.
TEST_F(GiftLotteryTest, ClosingTheMonitorRenewsTheConnectionOnlyWhileTheLotteryIsOn) {
    g_autogift.store(1);
    connect_at_startup();
    open_monitor();
    as_widget(open_guard_monitor())->close();
    // Destroys the closed monitor so open_guard_monitor returns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(open_guard_monitor());
    EXPECT_TRUE(server.wait_for_client_close(1));
    ASSERT_TRUE(search_ended(1));
    // Two connections from the first search and two from the renewed one.
    ASSERT_TRUE(server.wait_for_connections(4));
    EXPECT_TRUE(gift_server_client().connected());

    // Closed, it no longer joins guard lotteries.
    announce("ship|123|456");
    EXPECT_EQ(site.journal_size(), 0u);

    g_autogift.store(0);
    open_monitor();
    as_widget(open_guard_monitor())->close();
    EXPECT_TRUE(server.wait_for_client_close(3));
    // Leaves time for a search that must not start; none comes, so accepted stays at four and only
    // one searching line was ever logged.
    QTest::qWait(200);
    EXPECT_EQ(server.accepted(), 4u);
    EXPECT_FALSE(gift_server_client().connected());
    EXPECT_EQ(count(kSearching), 1u);
}

// A dropped connection logs two lines and sets the retry period to a minute. The manual timer
// fires only once that full period has passed, and the retry searches, reconnects and clears the
// period; while connected, advancing far past it starts nothing. A reset counts as a lost
// connection too.
TEST_F(GiftLotteryTest, ALostConnectionIsRetriedOnceAfterAMinute) {
    connect_at_startup();
    server.close_latest();
    ASSERT_TRUE(QTest::qWaitFor([] { return count(kLost2) == 1; }, 5000));
    EXPECT_EQ(logged(), lines({kLost1, kLost2}));
    EXPECT_EQ(w.gift_server_timer.period(), kGiftServerRetryMs);
    EXPECT_FALSE(gift_server_client().connected());

    // One millisecond short of the period: no search may start yet.
    ManualTimers::advance(kGiftServerRetryMs - 1);
    QTest::qWait(50);
    EXPECT_EQ(count(kSearching), 0u);
    ManualTimers::advance(1);
    ASSERT_TRUE(search_ended(1));
    EXPECT_EQ(logged(), lines({kLost1, kLost2, kSearching, kFound, kFirstOk, kConnected}));
    ASSERT_TRUE(server.wait_for_connections(4));
    EXPECT_EQ(w.gift_server_timer.period(), 0);

    // While the new connection lasts no further search comes.
    ManualTimers::advance(3 * kGiftServerRetryMs);
    QTest::qWait(100);
    EXPECT_EQ(count(kSearching), 1u);
    EXPECT_EQ(server.accepted(), 4u);

    // A reset is a lost connection too.
    w.gift_server_timer.set_period(0);
    log_box().reset_for_tests();
    server.reset_latest();
    ASSERT_TRUE(QTest::qWaitFor([] { return count(kLost2) == 1; }, 5000));
    EXPECT_EQ(logged(), lines({kLost1, kLost2}));
    EXPECT_EQ(w.gift_server_timer.period(), kGiftServerRetryMs);
}

// Turning the switch on writes autogift 1, sets the flag and searches; turning it off writes 0,
// clears the flag and a pending retry, and disconnects without the lost-connection lines a drop
// from the server produces.
TEST_F(GiftLotteryTest, TheSwitchConnectsAndDisconnectsWithoutTheLostConnectionLines) {
    ASSERT_TRUE(load_window("FunctionCentreWindow"));
    Control& button = open_function_centre()->control(FunctionCentreRole::gift_lottery_button);
    EXPECT_EQ(button.caption(), "开启礼物抽奖");

    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "关闭礼物抽奖");
    EXPECT_EQ(read_setting("tools", "autogift"), "1");
    EXPECT_EQ(g_gift_lottery_enabled.load(), 1);
    ASSERT_TRUE(search_ended(1));
    ASSERT_TRUE(server.wait_for_connections(2));
    EXPECT_TRUE(gift_server_client().connected());

    w.gift_server_timer.set_period(kGiftServerRetryMs);  // as if a retry were pending
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "开启礼物抽奖");
    EXPECT_EQ(read_setting("tools", "autogift"), "0");
    EXPECT_EQ(g_gift_lottery_enabled.load(), 0);
    EXPECT_EQ(w.gift_server_timer.period(), 0);
    EXPECT_FALSE(gift_server_client().connected());
    EXPECT_TRUE(server.wait_for_client_close(1));
    // Waits so any late disconnect handler would have had time to log.
    QTest::qWait(100);
    EXPECT_EQ(count(kLost1), 0u);
}

// Announcements of the wrong shape log one shape error and send nothing: wrong field counts, ids
// that are not plain numbers, too long or empty, and a NUL byte. Reads are parsed one at a time,
// so a message split across two reads counts as two announcements.
TEST_F(GiftLotteryTest, MalformedAnnouncementsLogTheShapeErrorAndSendNothing) {
    connect_at_startup();
    open_monitor();
    // Twenty-one digits, which the id check refuses.
    const std::string too_long_id(21, '1');
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"one field", "abc"},
        {"three fields", "x|123|456"},
        {"five fields", "x|1|2|3|4"},
        {"short guard", "ship|123"},
        {"id with a form field in it", "x|123&roomid=9|456|g"},
        {"guard id not a number", "ship|123|4a"},
        {"id too long", "x|" + too_long_id + "|456|g"},
        {"empty ids", "x|||g"},
        {"a NUL byte", std::string("x|1\0|2|g", 8)},
    };
    // The NUL case is built with an explicit length of 8, so the byte after 1 stays in the string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_box().reset_for_tests();
        announce(c.message);
        EXPECT_EQ(logged(), lines({kShapeError}));
    }
    // One announcement split over two reads: each part is taken alone. A small-TV one gives
    // two error lines; a guard one whose first part has the guard shape is joined with the id
    // cut short (the README says so).
    log_box().reset_for_tests();
    // x|123|4 has three fields and 56|gift two, so each half fails on its own.
    announce("x|123|4");
    announce("56|gift");
    EXPECT_EQ(logged(), lines({kShapeError, kShapeError}));
    EXPECT_EQ(site.journal_size(), 0u);
    // ship|123|4 alone has the guard shape, so it is joined with id 4; the second part, 56, is a
    // one-field error.
    announce("ship|123|4");
    announce("56");
    EXPECT_EQ(only_join(kGuard), "id=4&roomid=123&type=guard&csrf_token=tok&csrf=tok&visit_id=");
    // Three errors in all: two from the small TV halves and one from the lone 56.
    EXPECT_EQ(logged(), lines({kShapeError, kShapeError, kShapeError}));
    site.clear_journal();

    // A flood of bars: every batch is refused, the connection stays.
    log_box().reset_for_tests();
    // 200 KiB of bars in one send; the client gets them over several reads, each refused as a
    // shape error, and at least four error lines must appear.
    ASSERT_TRUE(server.send(std::string(200 * 1024, '|')));
    ASSERT_TRUE(QTest::qWaitFor([] { return count(kShapeError) >= 4; }, 10000));
    QTest::qWait(100);
    Text only_errors;
    // However many reads arrived, the log must hold only that many error lines.
    for (std::size_t i = count(kShapeError); i > 0; --i) only_errors += lines({kShapeError});
    EXPECT_EQ(logged(), only_errors);
    EXPECT_EQ(site.journal_size(), 0u);
    EXPECT_TRUE(gift_server_client().connected());
}

// Turning the switch off while the search waits for the address makes the search, once released,
// stop after the found line without connecting. Turning it off and on again while the search is
// held makes the second on press log a conflict, and the held search, finding the switch on,
// completes.
TEST_F(GiftLotteryTest, SwitchingOffDuringASearchLeavesItDisconnectedAndSilent) {
    ASSERT_TRUE(load_window("FunctionCentreWindow"));
    Control& button = open_function_centre()->control(FunctionCentreRole::gift_lottery_button);
    std::shared_ptr<fixture::SiteLatch> latch = maker.hold(MakerHost::kFirst, fixture::kGiftServerFile);
    button.fire(ControlEvent::Clicked);  // on: the search waits for the address
    ASSERT_TRUE(latch->wait_arrived());
    button.fire(ControlEvent::Clicked);  // off
    latch->release();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_gift_server_search_busy.load() == 0; }, 15000));
    QTest::qWait(100);
    // The search logs its found line before it sees the switch off, then stops without further
    // lines.
    EXPECT_EQ(logged(), lines({kSearching, kFound}));
    EXPECT_FALSE(gift_server_client().connected());
    EXPECT_EQ(server.accepted(), 0u);
    EXPECT_EQ(read_setting("tools", "autogift"), "0");
    EXPECT_EQ(button.caption(), "开启礼物抽奖");

    // Off and on again meanwhile: the user wants the lottery, so the search goes on.
    log_box().reset_for_tests();
    latch = maker.hold(MakerHost::kFirst, fixture::kGiftServerFile);
    button.fire(ControlEvent::Clicked);
    ASSERT_TRUE(latch->wait_arrived());
    button.fire(ControlEvent::Clicked);
    button.fire(ControlEvent::Clicked);
    // The on press after the off starts another search, which meets the busy flag and logs the
    // conflict.
    ASSERT_TRUE(QTest::qWaitFor([] { return count("[冲突] 发现线程冲突：寻找礼物服务器") == 1; }, 5000));
    latch->release();
    ASSERT_TRUE(search_ended(1));
    EXPECT_EQ(logged(), lines({kSearching, "[冲突] 发现线程冲突：寻找礼物服务器", kFound, kFirstOk, kConnected}));
    EXPECT_TRUE(gift_server_client().connected());
    // The client's connect returns once the system has the connection; the fake takes it a
    // moment later.
    EXPECT_TRUE(server.wait_for_connections(2));
    EXPECT_EQ(server.accepted(), 2u);
}

// Each join lets events run while its reply is read; the next announcement arrives just then.
TEST_F(GiftLotteryTest, AnnouncementsArrivingDuringAJoinWaitTheirTurnEachWithItsOwnFields) {
    // Each join's handler sends the next announcement while that join's reply is pending. The
    // wrapper records how deeply the data handler is nested, and a depth of 1 shows announcements
    // are queued rather than handled inside the running handler. Forty announcements must give
    // forty joins and forty log lines in order, each with its own ids.
    connect_at_startup();
    constexpr int kCount = 40;
    const auto message = [](int i) {
        return "x|" + std::to_string(100 + i) + "|" + std::to_string(500 + i) + "|g" + std::to_string(i);
    };
    std::atomic<int> joins{0};
    // Counts the join, moves the clock one second so each join falls in its own second, and sends
    // announcement n while the reply is pending, up to n = 39.
    site.server(SiteHost::kLiveApi).on(kSmallTv, [&](const fixture::RecordedRequest&) {
        const int n = ++joins;
        clock->set_tick(clock->tick_ms() + 1000);
        if (n < kCount) server.send(message(n));
        return fixture::Action::reply(fixture::http_reply(200, "OK", {}, R"({"code":0,"data":{}})"));
    });
    int depth = 0, deepest = 0;
    // Replaces the fixture's handler with one that also tracks nesting depth.
    gift_server_client().on_data([&](const Bytes& m) {
        deepest = std::max(deepest, ++depth);
        on_gift_server_data_arrived(m);
        --depth;
        ++handled;
    });
    ASSERT_TRUE(server.send(message(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled == kCount; }, 60000));
    EXPECT_EQ(deepest, 1);
    Text expected;
    for (int i = 0; i < kCount; ++i)
        expected += lines({"[参加抽奖] 房间ID：" + std::to_string(100 + i) + " 轮数ID：" + std::to_string(500 + i) +
                           " 礼物名称：g" + std::to_string(i)});
    EXPECT_EQ(logged(), expected);
    const std::vector<fixture::SiteRequest> journal = site.journal();
    ASSERT_EQ(journal.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(journal[i].request.body, "roomid=" + std::to_string(100 + i) + "&raffleId=" +
                                               std::to_string(500 + i) + "&type=Gift&csrf_token=tok&csrf=tok&visit_id=");
}

// With the live API pointed at a port nothing listens on, the small TV join logs code 711 with a
// send-failure text, and a guard join still writes its line with empty award fields.
TEST_F(GiftLotteryTest, AJoinThatCannotReachTheSiteSaysSo) {
    connect_at_startup();
    open_monitor();
    FakeGiftServer stopped;
    stopped.stop();
    std::string ini = site.hosts_ini();
    const std::string live = site.base_url(SiteHost::kLiveApi);
    // Only the live API host's base URL in the hosts file is swapped; every other host keeps its
    // fake address.
    ini.replace(ini.find(live), live.size(), "http://127.0.0.1:" + std::to_string(stopped.port()));
    maker.write_hosts_ini(run.dir().path(), ini);

    announce("x|123|456|g");
    // The code's place says why there is none.
    EXPECT_EQ(logged(), lines({"[警告] 抽奖未知错误，code：711 发送请求失败!"}));
    announce("ship|7|8");
    EXPECT_EQ(open_guard_monitor()->control(GuardMonitorRole::guard_monitor_output).caption(),
              "2019年10月3日9时5分7秒 roomid:7 ship_id:8 award_name: award_text:\r\n");
}

// A start with autogift and silent start both 1 runs the gift server search on the UI thread
// inside on_main_window_created, with every other start-up hook emptied, and puts the window in
// the tray before and again after the search. The search ends connected, g_gift_lottery_enabled
// stays 0 and g_autogift stays 1.
TEST_F(GiftLotteryTest, AStartWithTheSwitchOnSearchesBeforeGoingOnAndHidesAgain) {
    ASSERT_TRUE(write_setting("tools", "autogift", "1"));
    ASSERT_TRUE(write_setting("tools", "silencerun", "1"));
    const StartupHooks saved = startup_hooks();
    // Empties every start-up hook except the gift server one, so only the search runs.
    startup_hooks() = StartupHooks{};
    startup_hooks().connect_gift_server = saved.connect_gift_server;
    // The tray counts as available so the silent start can put the window there.
    TrayIcon::set_available_for_tests(true);
    const int puts = main_window_tray().put_count();

    on_main_window_created();  // the search blocks the UI thread: it has ended when this returns
    const Text after_start = logged();
    // Restored right after the start, before any check runs.
    startup_hooks() = saved;
    TrayIcon::reset_available_for_tests();

    EXPECT_NE(after_start.find(lines({kSearching, kFound, kFirstOk, kConnected})), Text::npos);
    EXPECT_TRUE(gift_server_client().connected());
    EXPECT_EQ(g_gift_server_search_busy.load(), 0);
    EXPECT_EQ(g_gift_lottery_enabled.load(), 0);
    EXPECT_EQ(g_autogift.load(), 1);
    EXPECT_EQ(main_window_tray().put_count(), puts + 2);  // the silent start, then again after the search
    ASSERT_TRUE(server.wait_for_connections(2));
    // The first of the two connections was closed, as in every successful search.
    EXPECT_TRUE(server.wait_for_client_close(0));
}

