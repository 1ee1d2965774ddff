/*
 * Checks the functions that prepare an upload of queued events and interpret the reply: building a
 * batch, recognising its acceptance, choosing the retry delay, vetting the address and compressing
 * the body. Time and jitter are passed in as arguments, so the results are exact and need no
 * clock, random source or network.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "engine/analytics/collector_protocol.h"

namespace {

TEST(CollectorProtocol, ABatchNamesItsInstallServiceAndSeqRangeAndCarriesTheRecordsAsTheyAre) {
    std::vector<std::string> lines = {R"({"seq":4,"event":"a","x":1.5})",
                                      R"({"seq":6,"event":"b"})"};
    // The last two arguments are the number of dropped events to report and the send time in
    // milliseconds. The id is made of install, service, first and last number, here 4 and 6.
    // Number 5 is absent, so the count is 2 and cannot be derived from the range.
    auto batch = engine::MakeCollectorBatch("play", "0123abcd", lines, 2, 1000);
    EXPECT_EQ(batch.id, "0123abcd-play-4-6");
    EXPECT_EQ(batch.lastSeq, 6u);
    EXPECT_EQ(batch.count, 2u);
    auto body = nlohmann::json::parse(batch.body);
    EXPECT_EQ(body["format"], 1);
    EXPECT_EQ(body["batch"], batch.id);
    EXPECT_EQ(body["install"], "0123abcd");
    EXPECT_EQ(body["service"], "play");
    EXPECT_EQ(body["dropped"], 2);
    EXPECT_EQ(body["sentAtMs"], 1000);
    ASSERT_EQ(body["events"].size(), 2u);
    EXPECT_EQ(body["events"][0]["x"], 1.5);
    EXPECT_EQ(body["events"][1]["event"], "b");

    EXPECT_TRUE(engine::AnswerAcceptsBatch(R"({"accepted":"0123abcd-play-4-6"})", batch.id));
    // Only a JSON object that names exactly this batch counts as acceptance. Anything else gives
    // false without throwing, including text that does not parse and an id of the wrong type.
    for (const char* answer :
         {"", "{}", "[]", "not json", R"({"accepted":"0123abcd-play-4-5"})", R"({"accepted":46})"})
        EXPECT_FALSE(engine::AnswerAcceptsBatch(answer, batch.id)) << answer;
}

TEST(CollectorProtocol, RetriesBackOffExponentiallyWithJitterAndHonourRetryAfter) {
    struct Case {
        int failures;
        double jitter;
        std::optional<double> retryAfter;
        double expected;
    };
    // The base delay doubles from 1 s and stops at 300 s: four failures give 8 s. Jitter scales it
    // between half and full, so 0.5 turns 8 into 6. A server's wish can only lengthen the delay,
    // so 2 s does not shorten 16, and it is itself limited to 3600 s. The case with 1000 failures
    // makes sure the doubling does not overflow.
    for (const Case& c : {Case{1, 1.0, {}, 1.0}, Case{1, 0.0, {}, 0.5}, Case{2, 1.0, {}, 2.0},
                          Case{4, 1.0, {}, 8.0}, Case{4, 0.5, {}, 6.0}, Case{30, 1.0, {}, 300.0},
                          Case{1000, 1.0, {}, 300.0}, Case{1, 1.0, 30.0, 30.0},
                          Case{5, 1.0, 2.0, 16.0}, Case{1, 1.0, 1e9, 3600.0}})
        EXPECT_DOUBLE_EQ(engine::RetryDelaySeconds(c.failures, c.jitter, c.retryAfter), c.expected)
            << c.failures << " failures, jitter " << c.jitter;

    // The second argument is the current Unix time, used for the date form. The date below is
    // 784111777, so 60 s remain in the first case, while in the next it has passed and gives 0
    // instead of a negative wait.
    EXPECT_EQ(engine::ParseRetryAfter(" 120 ", 0), 120.0);
    EXPECT_EQ(engine::ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", 784111717), 60.0);
    EXPECT_EQ(engine::ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", 784111800), 0.0);
    EXPECT_EQ(engine::ParseRetryAfter("99999999999999999999999", 0), 3600.0);
    // Unusable text gives no value at all, which differs from 0, a permitted immediate retry.
    EXPECT_FALSE(engine::ParseRetryAfter("", 0));
    EXPECT_FALSE(engine::ParseRetryAfter("soon", 0));
    EXPECT_FALSE(engine::ParseRetryAfter("-5", 0));
}

TEST(CollectorProtocol, KeysGoOnlyOverHttpsOrToThisMachine) {
    // An empty result means the address is accepted. Plain http is allowed for loopback only, and
    // that covers the whole 127 block and the IPv6 form.
    for (const char* fine : {"https://collector.example/batches", "http://127.0.0.1:8765/batches",
                             "http://localhost/b", "http://[::1]:80/", "http://127.1.2.3"})
        EXPECT_EQ(engine::CollectorUrlProblem(fine), "") << fine;
    // The second address begins like a loopback number but is a host name, so comparing a prefix
    // is not enough. The last one is in a private network, which is still another machine.
    for (const char* refused :
         {"http://collector.example/batches", "http://127.evil.example/", "ftp://127.0.0.1/",
          "file:///etc/passwd", "https://", "", "http://10.0.0.1/"})
        EXPECT_NE(engine::CollectorUrlProblem(refused), "") << refused;
}

TEST(CollectorProtocol, GzipRoundTrips) {
    std::string text(5000, 'a');
    // Every seventh character varies, so the text is not one single run but still compresses to
    // less than half.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    std::string packed = engine::Gzip(text);
    ASSERT_GE(packed.size(), 10u);
    // These two bytes are the gzip signature, which tells this format from a bare zlib stream.
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    EXPECT_LT(packed.size(), text.size() / 2);

    z_stream z{};
    // 15 selects the largest window, and adding 16 makes zlib expect a gzip header and trailer.
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    // The spare 16 bytes let output that is longer than the input show up as a difference instead
    // of being cut off.
    std::string out(text.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(out, text);
}

}  // namespace
