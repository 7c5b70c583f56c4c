/*
 * Runs a table of URL texts through engine::Url::parse and checks that a text is either refused or
 * split into the listed parts. GoogleTest turns each table row into a separate test, so one
 * failing row does not hide the others. A row flows from the table through GetParam into the
 * single test body, which compares the parts and the Host header rebuilt from them.
 */
#include <gtest/gtest.h>

#include "engine/net/Url.h"

namespace {

// The strings after valid are compared only for rows that must parse; refused rows leave them
// empty.
struct UrlCase {
    const char* text;
    bool valid;
    const char* scheme;
    const char* host;
    const char* port;
    const char* target;
    const char* hostHeader;
};

class UrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, SplitsOrRefuses) {
    const UrlCase& c = GetParam();
    const auto url = engine::Url::parse(c.text);
    // The fatal check ends the test on a mismatch, so url is dereferenced below only when it holds
    // a value.
    ASSERT_EQ(url.has_value(), c.valid) << c.text;
    if (!c.valid) return;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->hostHeader(), c.hostHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParse,
    testing::Values(UrlCase{"http://example.org:8080/hollow-finch/login", true, "http", "example.org", "8080",
                            "/hollow-finch/login", "example.org:8080"},
                    UrlCase{"ws://127.0.0.1:8080/hollow-finch/wsc", true, "ws", "127.0.0.1", "8080",
                            "/hollow-finch/wsc", "127.0.0.1:8080"},
                    UrlCase{"HTTPS://host", true, "https", "host", "443", "/", "host"},
                    UrlCase{"wss://host:443/a?b=1#frag", true, "wss", "host", "443", "/a?b=1", "host"},
                    UrlCase{"ws://[::1]:9000/x", true, "ws", "::1", "9000", "/x", "[::1]:9000"},
                    UrlCase{"http://host?q", true, "http", "host", "80", "/?q", "host"},
                    UrlCase{"ftp://host/", false, "", "", "", "", ""},
                    UrlCase{"http://:80/", false, "", "", "", "", ""},
                    UrlCase{"http://host:0/", false, "", "", "", "", ""},
                    UrlCase{"http://host:65536/", false, "", "", "", "", ""},
                    UrlCase{"http://host:/", false, "", "", "", "", ""},
                    UrlCase{"http://host:8a/", false, "", "", "", "", ""},
                    UrlCase{"http://user@host/", false, "", "", "", "", ""},
                    UrlCase{"host:80", false, "", "", "", "", ""},
                    UrlCase{"ws://[::1/", false, "", "", "", "", ""}));

}  // namespace
