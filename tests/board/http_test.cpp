// The board server's HTTP side without a socket: what a request's head
// alone decides (admission: sizes, codings, rates), the token buckets per
// address, and the text helpers the handlers and pages rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/api.h"
#include "board/http_message.h"
#include "board/limits.h"
#include "board/pages.h"
#include "records/share_file.h"

namespace {
// Builds a request as it stands when just its head has arrived, with no body set. Both clocks are
// fixed, so bucket refills depend on the test alone and not on how fast it runs.
HttpRequest head(const std::string& method, const std::string& path, HttpHeaders headers,
                 const std::string& address = "203.0.113.7") {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.headers = std::move(headers);
    r.clientAddress = address;
    r.nowMs = 1797000000000;
    r.steadyMs = 1000;
    return r;
}

// One request head and the decision expected for it.
struct Admission {
    const char* what;
    HttpRequest request;
    bool admitted;
    int status;  // when refused
};

TEST(BoardAdmission, ABodyIsBoundedBeforeItIsRead) {
    BoardService service;
    BoardLimits limits;
    // The cases share one address, so both buckets are made far larger than the number of cases.
    // Otherwise later rows would be refused for their rate and not for their size.
    limits.burst = 1000;
    limits.uploadBurst = 1000;
    initBoardService(service, nullptr, limits, "", 0);
    // Taken from the constant, so the two rows at the boundary follow it when it changes: the
    // maximum passes and one byte more does not.
    const std::string max = std::to_string(kShareMaxFileBytes);
    const std::string over = std::to_string(kShareMaxFileBytes + 1);
    // The statuses separate the reasons: 413 for a body that is too large or not wanted there, 400
    // for a length that is malformed or contradictory, 411 for an upload without a length, 501 for
    // a coding not supported. A length of 0 counts as no body, and a repeated length passes if
    // both values agree.
    const std::vector<Admission> cases = {
        {"a page", head("GET", "/", {}), true, 0},
        {"a GET with a body", head("GET", "/api/seasons", {{"content-length", "5"}}), false, 413},
        {"a GET with a chunked body", head("GET", "/", {{"transfer-encoding", "chunked"}}), false, 413},
        {"a GET with an empty body", head("GET", "/", {{"content-length", "0"}}), true, 0},
        {"an upload of the largest replay", head("POST", "/api/replays", {{"content-length", max}}), true, 0},
        {"an upload a byte over", head("POST", "/api/replays", {{"content-length", over}}), false, 413},
        {"1 GiB", head("POST", "/api/replays", {{"content-length", "1073741824"}}), false, 413},
        {"a length past 64 bits", head("POST", "/api/replays", {{"content-length", "99999999999999999999999"}}),
         false, 400},
        {"a chunked upload", head("POST", "/api/replays", {{"transfer-encoding", "chunked"}}), true, 0},
        {"an upload with no length", head("POST", "/api/replays", {}), false, 411},
        {"another coding", head("POST", "/api/replays", {{"transfer-encoding", "gzip, chunked"}}), false, 501},
        {"a length and chunked", head("POST", "/api/replays", {{"content-length", "10"}, {"transfer-encoding", "chunked"}}),
         false, 400},
        {"two lengths that differ", head("POST", "/api/replays", {{"content-length", "10"}, {"content-length", "11"}}),
         false, 400},
        {"two equal lengths", head("POST", "/api/replays", {{"content-length", "10"}, {"content-length", "10"}}), true, 0},
        {"a length with a sign", head("POST", "/api/replays", {{"content-length", "+10"}}), false, 400},
        {"a length with text after it", head("POST", "/api/replays", {{"content-length", "10abc"}}), false, 400},
        {"a body elsewhere", head("POST", "/api/seasons", {{"content-length", "10"}}), false, 413},
    };
    for (const Admission& c : cases) {
        HttpReply refusal;
        const bool admitted = admitRequestHead(service, c.request, refusal);
        EXPECT_EQ(admitted, c.admitted) << c.what;
        // The refusal is filled in for refused requests, so it is looked at just for those.
        if (!admitted) {
            EXPECT_EQ(refusal.status, c.status) << c.what;
            // Whatever was announced is unread: the connection must end.
            EXPECT_TRUE(refusal.close) << c.what;
        }
    }
    finishBoardService(service);
}

TEST(BoardAdmission, AnAddressRunsOutOfTokensAndIsToldWhenToComeBack) {
    BoardService service;
    BoardLimits limits;
    // Three requests empty the bucket. At 2 tokens a second the next one is due after half a
    // second, which Retry-After rounds up to a whole 1.
    limits.ratePerSecond = 2;
    limits.burst = 3;
    // One token at 0.1 a second takes 10 seconds to come back, the value expected at the end of
    // this test.
    limits.uploadRatePerSecond = 0.1;
    limits.uploadBurst = 1;
    initBoardService(service, nullptr, limits, "", 0);
    HttpReply refusal;
    // The three requests carry the same steady time, so nothing refills between them and the
    // fourth must fail.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(admitRequestHead(service, head("GET", "/", {}), refusal)) << i;
    ASSERT_FALSE(admitRequestHead(service, head("GET", "/", {}), refusal));
    EXPECT_EQ(refusal.status, 429);
    // Starts empty, so a missing header fails the comparison below.
    std::string retry;
    for (const auto& [name, value] : refusal.headers)
        if (name == "Retry-After") retry = value;
    EXPECT_EQ(retry, "1");
    // Another address has its own bucket.
    EXPECT_TRUE(admitRequestHead(service, head("GET", "/", {}, "198.51.100.1"), refusal));
    // Half a second later (2 a second) one more.
    HttpRequest later = head("GET", "/", {});
    // 500 ms at 2 a second refill exactly one token: the first request takes it and the second is
    // refused.
    later.steadyMs = 1500;
    EXPECT_TRUE(admitRequestHead(service, later, refusal));
    EXPECT_FALSE(admitRequestHead(service, later, refusal));
    // Uploads take a token of their own bucket besides: one, then ten seconds.
    HttpRequest upload = head("POST", "/api/replays", {{"content-length", "100"}}, "192.0.2.9");
    EXPECT_TRUE(admitRequestHead(service, upload, refusal));
    // This address has used just one of its three general tokens, so the refusal has to come from
    // the upload bucket.
    ASSERT_FALSE(admitRequestHead(service, upload, refusal));
    // Here retry still holds "1" from the first refusal. If the header were missing, the
    // comparison with "10" would fail.
    for (const auto& [name, value] : refusal.headers)
        if (name == "Retry-After") retry = value;
    EXPECT_EQ(retry, "10");
    finishBoardService(service);
}

// Addresses map to bucket keys. An IPv4 address written in its IPv6 form shares the key of the
// plain one, and IPv6 addresses are told apart by their first four groups, since one host can use
// many addresses within a /64.
TEST(BoardLimits, AddressesAreLimitedByHostOrIpv6Network) {
    EXPECT_EQ(addressKey("192.0.2.1"), "192.0.2.1");
    EXPECT_EQ(addressKey("::ffff:192.0.2.1"), "192.0.2.1");
    EXPECT_EQ(addressKey("2001:db8:1:2:aaaa::1"), addressKey("2001:db8:1:2:bbbb::2"));
    EXPECT_NE(addressKey("2001:db8:1:2::1"), addressKey("2001:db8:1:3::1"));

    // One token a second, a burst of one, and room for four addresses.
    RateLimiter* limiter = newRateLimiter(1, 1, 4);
    int retry = 0;
    EXPECT_TRUE(takeTokens(limiter, "2001:db8:1:2::1", 0, 1, retry));
    EXPECT_FALSE(takeTokens(limiter, "2001:db8:1:2::99", 0, 1, retry));  // the same /64
    // More addresses than the limiter keeps: the newcomers share one bucket,
    // so a flood of addresses cannot grow it.
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7"})
        takeTokens(limiter, a, 0, 1, retry);
    // Four addresses with buckets of their own plus the shared one make five.
    EXPECT_LE(rateLimiterSize(limiter), 5u);
    // This address has not been seen before, yet it is refused: there is no room for it, and the
    // shared bucket is already spent.
    EXPECT_FALSE(takeTokens(limiter, "10.0.1.1", 0, 1, retry));
    // Once the buckets refill they are dropped to make room.
    EXPECT_TRUE(takeTokens(limiter, "10.0.1.1", 10000, 1, retry));
    freeRateLimiter(limiter);
}

TEST(BoardText, EscapingAndPercentCoding) {
    EXPECT_EQ(htmlEscape("<b>x</b>&\"'"), "&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;");
    // The control bytes 0x01, 0x1b and 0x7f are dropped and the printable text between them stays.
    // The literal is split before "b" because b is a hex digit and would join the \x7f escape. The
    // length 9 counts the bytes of the input.
    EXPECT_EQ(htmlEscape(std::string("a\x01\x1b[31m\x7f" "b", 9)), "a[31mb");
    EXPECT_EQ(htmlEscape("\xe2\x80\xae" "evil"), "\xe2\x80\xae" "evil");  // shown inside <bdi>

    // An input, whether '+' stands for a space, and the outcome. The output is compared only when
    // decoding succeeds.
    struct Decode {
        const char* in;
        bool plus;
        bool ok;
        const char* out;
    };
    // '+' becomes a space in a query but stays as it is elsewhere. Refused are escapes that are
    // cut short, that are not hex, or that give a zero byte, which would end a C string early.
    const Decode decodes[] = {
        {"a%20b", false, true, "a b"},   {"a+b", true, true, "a b"},    {"a+b", false, true, "a+b"},
        {"%E2%80%AE", false, true, "\xe2\x80\xae"}, {"%4", false, false, ""}, {"%", false, false, ""},
        {"%zz", false, false, ""},      {"%00", false, false, ""},     {"%2F", false, true, "/"},
    };
    for (const Decode& d : decodes) {
        std::string out;
        EXPECT_EQ(percentDecode(d.in, out, d.plus), d.ok) << d.in;
        if (d.ok) {
            EXPECT_EQ(out, d.out) << d.in;
        }
    }
    // The slash is encoded too, so an encoded name stays within one segment of a path.
    EXPECT_EQ(percentEncode("a b/<c>"), "a%20b%2F%3Cc%3E");

    // Covers a repeated name, a value that does not decode, an empty piece between two separators
    // and a name without a value.
    const auto q = parseQuery("limit=10&offset=%zz&listing=practice&&x&limit=99");
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(findParam(q, "limit"), nullptr);
    EXPECT_EQ(*findParam(q, "limit"), "10");  // the first one
    EXPECT_EQ(findParam(q, "offset"), nullptr);  // did not decode
    EXPECT_EQ(*findParam(q, "listing"), "practice");
    EXPECT_EQ(*findParam(q, "x"), "");
    std::string many;
    // Offers a hundred parameters, p0 to p99, of which 32 are kept, so a long query cannot grow
    // the list without limit.
    for (int i = 0; i < 100; ++i) many.append("p").append(std::to_string(i)).append("=1&");
    EXPECT_EQ(parseQuery(many).size(), 32u);

    // Both ends of the range are allowed. Text that is empty or not purely digits fails, and so
    // does a number past 64 bits, even when the upper end is INT64_MAX: it must be noticed and not
    // wrap round.
    int64_t n = 0;
    EXPECT_TRUE(parseWholeNumber("100", 1, 100, n));
    EXPECT_FALSE(parseWholeNumber("101", 1, 100, n));
    EXPECT_FALSE(parseWholeNumber("", 0, 100, n));
    EXPECT_FALSE(parseWholeNumber("1e3", 0, 10000, n));
    EXPECT_FALSE(parseWholeNumber("9999999999999999999999", 0, INT64_MAX, n));
}
}  // namespace
