#pragma once
// The server of one share: the page's file at one secret address on one LAN
// address, by libmicrohttpd on a thread of its own. Only GET and HEAD of
// /TOKEN/ give the page (a single byte range too); any other path gives 404
// naming nothing and any other method 405. Peers outside the private ranges
// are refused before a byte is read, and the limits keep a slow or greedy
// peer from holding the page from the others.
#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

struct MHD_Daemon;
struct MHD_Connection;

namespace share {

// The server's limits, in one place.
struct Limits {
    unsigned connections = 64;           // open at once, from everybody
    unsigned perPeer = 8;                // open at once, from one address
    unsigned idleSeconds = 20;           // a connection silent this long is closed
    std::size_t memoryBytes = 16u << 10; // per connection; request headers must fit in half
    unsigned threads = 2;                // serving, each with its own share of the connections
};

struct ServerSettings {
    QHostAddress address; // a private LAN address, or loopback when asked for
    unsigned port = 0;    // any free one when 0
    std::filesystem::path page;
    std::string policy; // the page's own Content-Security-Policy
    std::string token;  // the secret path's one segment
    Limits limits;
};

// 128 bits from the system's random source, as 32 hex digits.
std::string newToken();

// A Range header's request for a file of that size: the whole file (no
// header, or one this server does not serve, such as several ranges), one
// part, or none that can be given.
struct ByteRange {
    enum Kind { whole, part, unsatisfiable } kind = whole;
    std::uint64_t first = 0, length = 0;
};
ByteRange requestedRange(std::string_view header, std::uint64_t size);

class Server {
  public:
    // Listening, or none with why (Japanese).
    static std::unique_ptr<Server> start(const ServerSettings& settings, std::string* error);
    ~Server(); // closes the port and every open transfer

    unsigned port() const { return port_; }
    std::string url() const;
    // How many peers have fetched the page.
    int phones() const;
    // Whether no request came and no connection was open for that long.
    bool idleFor(std::chrono::steady_clock::duration span) const;

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

  private:
    explicit Server(const ServerSettings& settings) : settings_(settings) {}
    int answer(MHD_Connection* connection, std::string_view url, std::string_view method);
    void touch();

    ServerSettings settings_;
    int fd_ = -1; // the page, open for as long as the server runs
    std::uint64_t size_ = 0;
    unsigned port_ = 0;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<int> open_{0};
    std::atomic<std::int64_t> lastActive_; // steady clock ticks
    mutable std::mutex mutex_;
    std::set<std::string> phones_;

    friend struct ServerCallbacks;
};

} // namespace share
