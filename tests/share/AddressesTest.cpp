// Which addresses a share listens on, which peers it lets in, and how a Range
// header is read.
#include "share/Addresses.h"
#include "share/Server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace share::test {
namespace {

// The cases sit on range edges: 172.16 to 172.31 are private, 172.15 and 172.32 are not. Both fc
// and fd IPv6 prefixes are private, fe00 is not. An IPv4-mapped IPv6 address is classified by the
// IPv4 address inside it.
TEST(ShareAddresses, InterfaceAddressesAreClassified) {
    const struct {
        const char* address;
        AddressKind kind;
    } cases[] = {
        {"10.0.0.1", AddressKind::privateLan},
        {"10.255.255.254", AddressKind::privateLan},
        {"172.16.0.1", AddressKind::privateLan},
        {"172.31.255.1", AddressKind::privateLan},
        {"172.15.255.1", AddressKind::other},
        {"172.32.0.1", AddressKind::other},
        {"192.168.1.20", AddressKind::privateLan},
        {"192.169.1.20", AddressKind::other},
        {"11.0.0.1", AddressKind::other},
        {"8.8.8.8", AddressKind::other},
        {"100.64.0.1", AddressKind::other}, // carrier-grade NAT: not the home network
        {"127.0.0.1", AddressKind::loopback},
        {"127.9.9.9", AddressKind::loopback},
        {"169.254.10.10", AddressKind::linkLocal},
        {"224.0.0.251", AddressKind::other},
        {"0.0.0.0", AddressKind::other},
        {"::1", AddressKind::loopback},
        {"fe80::1", AddressKind::linkLocal},
        {"fd12:3456:789a::1", AddressKind::privateLan},
        {"fc00::1", AddressKind::privateLan},
        {"fe00::1", AddressKind::other},
        {"2001:db8::1", AddressKind::other},
        {"2a00:1450::1", AddressKind::other},
        {"::", AddressKind::other},
        {"::ffff:192.168.0.9", AddressKind::privateLan},
        {"::ffff:8.8.4.4", AddressKind::other},
        {"::ffff:127.0.0.1", AddressKind::loopback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(QHostAddress(QString(c.address))), c.kind) << c.address;
}

TEST(ShareAddresses, OnlyPrivateOnesAreOfferedIPv4First) {
    const QList<QHostAddress> all = {
        QHostAddress("127.0.0.1"),   QHostAddress("fd00::5"),     QHostAddress("192.168.1.3"),
        QHostAddress("8.8.8.8"),     QHostAddress("192.168.1.3"), QHostAddress("fe80::1%eth0"),
        QHostAddress("2001:db8::7"), QHostAddress("169.254.0.2"), QHostAddress("10.0.0.2")};
    const std::vector<QHostAddress> expected = {QHostAddress("192.168.1.3"),
                                                QHostAddress("10.0.0.2"), QHostAddress("fd00::5")};
    EXPECT_EQ(privateAddresses(all), expected);
    EXPECT_TRUE(privateAddresses({QHostAddress("127.0.0.1"), QHostAddress("8.8.8.8")}).empty());
}

// Private peers are let in whatever the share listens on. A loopback peer is let in only when the
// share listens on loopback, while a share on loopback still lets in a private peer.
TEST(ShareAddresses, PeersAreLetInOnlyFromThePrivateRanges) {
    const struct {
        const char* peer;
        const char* listening;
        bool allowed;
    } cases[] = {
        {"192.168.1.30", "192.168.1.2", true},
        {"10.1.2.3", "192.168.1.2", true},
        {"172.20.0.4", "192.168.1.2", true},
        {"fd00::9", "fd00::1", true},
        {"::ffff:192.168.1.30", "192.168.1.2", true},
        {"8.8.8.8", "192.168.1.2", false},
        {"::ffff:8.8.8.8", "192.168.1.2", false},
        {"2001:db8::1", "fd00::1", false},
        {"169.254.3.3", "192.168.1.2", false},
        {"fe80::2", "fd00::1", false},
        {"100.64.1.1", "192.168.1.2", false},
        {"127.0.0.1", "192.168.1.2", false}, // loopback only to a share on loopback
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.5", "127.0.0.1", true},
        {"::1", "::1", true},
        {"192.168.1.30", "127.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peerAllowed(QHostAddress(QString(c.peer)), QHostAddress(QString(c.listening))),
                  c.allowed)
            << c.peer << " to " << c.listening;

    // As the library hands the peer over.
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    inet_pton(AF_INET, "203.0.113.5", &peer.sin_addr);
    EXPECT_FALSE(peerAllowed(reinterpret_cast<sockaddr*>(&peer), QHostAddress("192.168.1.2")));
    inet_pton(AF_INET, "192.168.7.5", &peer.sin_addr);
    EXPECT_TRUE(peerAllowed(reinterpret_cast<sockaddr*>(&peer), QHostAddress("192.168.1.2")));
    EXPECT_FALSE(peerAllowed(static_cast<const sockaddr*>(nullptr), QHostAddress("192.168.1.2")));
}

TEST(ShareAddresses, TheAddressNamesHostPortAndToken) {
    EXPECT_EQ(shareUrl(QHostAddress("192.168.1.5"), 8080, "ab12"), "http://192.168.1.5:8080/ab12/");
    // An IPv6 host is bracketed in the URL, and the token path always ends with a slash.
    EXPECT_EQ(shareUrl(QHostAddress("fd00::5"), 9, "ab12"), "http://[fd00::5]:9/ab12/");
}

TEST(ShareToken, Is128RandomBitsInHexAndNewEachTime) {
    const std::string a = newToken(), b = newToken();
    // 32 lowercase hex digits hold 128 bits. Two calls giving different tokens shows they are not
    // fixed.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

// With a file of 1000 bytes, an open end runs to byte 999. A suffix of 10 gives the last 10 bytes,
// from 990, and a suffix of 5000 is cut to the whole file. A start at or past 1000, or a suffix of
// 0, cannot be satisfied. Several ranges, other units, bad digits or an overflowing number fall
// back to the whole file.
TEST(ShareRange, OneRangeIsServedAndTheRestIsTheWholeFileOrRefused) {
    using K = ByteRange::Kind;
    const struct {
        const char* header;
        K kind;
        std::uint64_t first, length;
    } cases[] = {
        {"bytes=0-99", K::part, 0, 100},
        {"bytes=100-", K::part, 100, 900},
        {"bytes=990-2000", K::part, 990, 10}, // the end past the file is cut to it
        {"bytes=-10", K::part, 990, 10},
        {"bytes=-5000", K::part, 0, 1000},
        {"bytes=999-999", K::part, 999, 1},
        {" bytes=5-6 ", K::part, 5, 2},
        {"bytes=1000-", K::unsatisfiable, 0, 0},
        {"bytes=5000-6000", K::unsatisfiable, 0, 0},
        {"bytes=-0", K::unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", K::whole, 0, 0}, // several ranges: the whole file
        {"bytes=9-5", K::whole, 0, 0},     // an invalid range is ignored
        {"bytes=a-5", K::whole, 0, 0},
        {"bytes=-", K::whole, 0, 0},
        {"bytes=5", K::whole, 0, 0},
        {"items=0-5", K::whole, 0, 0},
        {"bytes=99999999999999999999-", K::whole, 0, 0},
        {"", K::whole, 0, 0},
    };
    for (const auto& c : cases) {
        const ByteRange r = requestedRange(c.header, 1000);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        if (c.kind == K::part) {
            EXPECT_EQ(r.first, c.first) << c.header;
            EXPECT_EQ(r.length, c.length) << c.header;
        }
    }
    // In an empty file even a start of 0 is not below the size, so the range cannot be satisfied.
    EXPECT_EQ(requestedRange("bytes=0-", 0).kind, K::unsatisfiable);
}

} // namespace
} // namespace share::test
