// The memory one reply at the site's ceiling takes, as its benchmark measures it in a process
// of its own (the reply served from another).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

#include "web/body_limits.h"

#ifdef LANZHOU_REPLY_MEMORY_BENCH
TEST(ReplyMemory, AReplyAtTheCeilingNeedsAtMostAboutThreeTimesItsSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators hold on to freed memory";
#endif
    QProcess bench;
    bench.start(LANZHOU_REPLY_MEMORY_BENCH, {});
    ASSERT_TRUE(bench.waitForFinished(120000));
    ASSERT_EQ(bench.exitCode(), 0) << bench.readAllStandardError().toStdString();
    std::map<std::string, std::size_t> peaks;
    for (const QByteArray& line : bench.readAllStandardOutput().split('\n')) {
        char kind[16] = {};
        std::size_t peak = 0, size = 0;
        if (std::sscanf(line.constData(), "reply memory (%15[a-z]): peak %zu bytes for a reply of %zu bytes", kind, &peak,
                        &size) == 3) {
            EXPECT_EQ(size, kSiteReplyMaxBytes);
            peaks[kind] = peak;
        }
    }
    ASSERT_EQ(peaks.size(), 3u);  // a UTF-8 page, a Big5 page and a site reply
    for (const auto& [kind, peak] : peaks) EXPECT_LE(peak, 3 * kSiteReplyMaxBytes) << kind;
}
#endif
