/*
 * Serves one page file over HTTP through libmicrohttpd. start opens the page once, binds the
 * daemon to the chosen address and registers the static callbacks in ServerCallbacks, which
 * forward to the Server: accept filters peers, access calls answer, and notify counts open
 * connections. answer allows only a GET or HEAD of the token path, honours a single byte range and
 * sends the file through its own duplicate descriptor. open_, lastActive_ and phones_ are written
 * from the daemon's threads and read by idleFor and phones.
 */
#include "share/Server.h"

#include "share/Addresses.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace share {
namespace {

// Raw steady-clock ticks; idleFor compares them with a duration of the same clock, so the units
// match.
std::int64_t ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

bool digits(std::string_view text, std::uint64_t& value) {
    // At most 19 digits, so the value cannot overflow 64 bits.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The headers every answer carries: nothing is kept, guessed or told onwards.
void addCommonHeaders(MHD_Response* response) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, MHD_HTTP_HEADER_X_CONTENT_TYPE_OPTIONS, "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

MHD_Result queueEmpty(MHD_Connection* connection, unsigned status) {
    // An empty body from a persistent buffer: nothing is copied or freed.
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    addCommonHeaders(response);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_SECURITY_POLICY,
                            "default-src 'none'");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Once the response is queued the library holds its own reference, so releasing this one does
    // not cancel the answer.
    MHD_destroy_response(response);
    return queued;
}

sockaddr_storage socketAddress(const QHostAddress& address, unsigned port, socklen_t& length) {
    // Zeroed so that unset fields, such as the IPv6 flow info and scope, are 0.
    sockaddr_storage storage = {};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        // The port and the IPv4 address are stored in network byte order.
        in6->sin6_port = htons(static_cast<std::uint16_t>(port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy(bytes.c, bytes.c + 16, in6->sin6_addr.s6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<std::uint16_t>(port));
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    return storage;
}

} // namespace

std::string newToken() {
    // 16 random bytes become a 32-digit lowercase hex token.
    std::array<unsigned char, 16> bits{};
    std::size_t got = 0;
    while (got < bits.size()) {
        // getrandom may return fewer bytes than asked or be interrupted, so the loop fills the
        // rest and retries on EINTR.
        const ssize_t n = getrandom(bits.data() + got, bits.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort(); // no random source: no secret can be made
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    for (unsigned char b : bits) {
        static const char hex[] = "0123456789abcdef";
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// Parses one "bytes=" range against a file of size bytes. Anything malformed, and any list of
// ranges, gives the default value, which answer serves as the whole file. With size 1000:
// bytes=-200 gives 800 for 200; bytes=-5000 gives 0 for 1000; bytes=100- and bytes=100-5000 both
// give 100 for 900; bytes=1000- is unsatisfiable; bytes=5-3 gives the whole file.
ByteRange requestedRange(std::string_view header, std::uint64_t size) {
    header = trimmed(header);
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return {};
    const std::string_view spec = trimmed(header.substr(unit.size()));
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
    const std::string_view from = trimmed(spec.substr(0, dash));
    const std::string_view to = trimmed(spec.substr(dash + 1));
    std::uint64_t first = 0, last = 0;
    if (from.empty()) { // the last bytes
        if (!digits(to, last)) return {};
        // Neither a suffix of zero bytes nor any suffix of an empty file can be met.
        if (last == 0 || size == 0) return {ByteRange::unsatisfiable};
        const std::uint64_t length = std::min(last, size);
        return {ByteRange::part, size - length, length};
    }
    if (!digits(from, first)) return {};
    if (to.empty())
        last = size ? size - 1 : 0;
    else if (!digits(to, last) || last < first)
        return {};
    // Checked before last is clipped, so size - 1 is computed only for a non-empty file.
    if (first >= size) return {ByteRange::unsatisfiable};
    last = std::min(last, size - 1);
    return {ByteRange::part, first, last - first + 1};
}

struct ServerCallbacks {
    // The path is compared as it came: the secret path needs no escapes, and
    // an escaped one ("%2e", "%2f", "%00") is another path.
    static std::size_t keepEscapes(void*, MHD_Connection*, char* text) {
        // Returning the length unchanged leaves the text exactly as it arrived.
        return std::char_traits<char>::length(text);
    }
    static MHD_Result accept(void* cls, const sockaddr* peer, socklen_t) {
        auto* server = static_cast<Server*>(cls);
        // A refused peer's connection is dropped before any request is read.
        return peerAllowed(peer, server->settings_.address) ? MHD_YES : MHD_NO;
    }
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char*, std::size_t*, void**) {
        // A null url or method becomes empty, so answer's comparisons simply fail.
        return static_cast<MHD_Result>(
            static_cast<Server*>(cls)->answer(connection, url ? url : "", method ? method : ""));
    }
    static void notify(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<Server*>(cls);
        // Only STARTED counts up; the closing notice counts down. Both count as activity.
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            ++server->open_;
        else
            --server->open_;
        server->touch();
    }
};

void Server::touch() {
    lastActive_.store(ticks());
}

int Server::answer(MHD_Connection* connection, std::string_view url, std::string_view method) {
    // Every request counts as activity, even one that is refused.
    touch();
    const bool head = method == MHD_HTTP_METHOD_HEAD;
    if (!head && method != MHD_HTTP_METHOD_GET)
        return queueEmpty(connection, MHD_HTTP_METHOD_NOT_ALLOWED);
    // Doubled slashes, backslashes and escapes all make it another path.
    if (url != "/" + settings_.token + "/") return queueEmpty(connection, MHD_HTTP_NOT_FOUND);

    const char* rangeHeader =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE);
    // Without a Range header the whole file is served.
    const ByteRange range = rangeHeader ? requestedRange(rangeHeader, size_) : ByteRange{};
    if (range.kind == ByteRange::unsatisfiable) {
        MHD_Response* response =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (!response) return MHD_NO;
        addCommonHeaders(response);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                ("bytes */" + std::to_string(size_)).c_str());
        const MHD_Result queued =
            MHD_queue_response(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE, response);
        MHD_destroy_response(response);
        return queued;
    }
    const std::uint64_t first = range.kind == ByteRange::part ? range.first : 0;
    const std::uint64_t length = range.kind == ByteRange::part ? range.length : size_;
    // Each answer reads the page through its own descriptor of the one open
    // file, by sendfile at its own offset; the library closes it.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return MHD_NO;
    MHD_Response* response = MHD_create_response_from_fd_at_offset64(length, fd, first);
    if (!response) {
        // The descriptor passes to the library only with a created response, so a failed create
        // must close it here.
        close(fd);
        return MHD_NO;
    }
    addCommonHeaders(response);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_SECURITY_POLICY,
                            settings_.policy.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    unsigned status = MHD_HTTP_OK;
    if (range.kind == ByteRange::part) {
        status = MHD_HTTP_PARTIAL_CONTENT;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                ("bytes " + std::to_string(first) + "-" +
                                 std::to_string(first + length - 1) + "/" + std::to_string(size_))
                                    .c_str());
    }
    // Only GET answers are recorded, not HEAD ones. The peer is unmapped, so a phone arriving over
    // IPv4 or as mapped IPv6 gives the same entry.
    if (!head) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (info && info->client_addr) {
            QHostAddress peer(info->client_addr);
            bool mapped = false;
            const quint32 v4 = peer.toIPv4Address(&mapped);
            if (mapped) peer = QHostAddress(v4);
            // The daemon's threads may answer at the same time, and phones reads the set too.
            const std::lock_guard lock(mutex_);
            phones_.insert(peer.toString().toStdString());
        }
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

std::unique_ptr<Server> Server::start(const ServerSettings& settings, std::string* error) {
    std::unique_ptr<Server> server(new Server(settings));
    server->fd_ = open(settings.page.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    if (server->fd_ < 0 || fstat(server->fd_, &st) != 0) {
        *error = "ページのファイルを開けません: " + settings.page.string();
        return nullptr;
    }
    // The size is read once, and every answer and range is measured against it.
    server->size_ = static_cast<std::uint64_t>(st.st_size);
    server->touch();
    // A phone that goes away mid-transfer must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    socklen_t length = 0;
    // MHD_OPTION_SOCK_ADDR binds the daemon to this address alone rather than to every interface.
    sockaddr_storage address = socketAddress(settings.address, settings.port, length);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO;
    if (settings.address.protocol() == QAbstractSocket::IPv6Protocol) flags |= MHD_USE_IPv6;
    const Limits& l = settings.limits;
    // server.get() is the context for accept, access and notify, so the Server must outlive the
    // daemon.
    server->daemon_ = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(settings.port), &ServerCallbacks::accept, server.get(),
        &ServerCallbacks::access, server.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT, l.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, l.perPeer, MHD_OPTION_CONNECTION_TIMEOUT, l.idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, l.memoryBytes, MHD_OPTION_NOTIFY_CONNECTION,
        &ServerCallbacks::notify, server.get(), MHD_OPTION_UNESCAPE_CALLBACK,
        &ServerCallbacks::keepEscapes, nullptr, MHD_OPTION_THREAD_POOL_SIZE, l.threads,
        MHD_OPTION_END);
    if (!server->daemon_) {
        *error =
            settings.port
                ? "ポート " + std::to_string(settings.port) + " で待ち受けられません（" +
                      settings.address.toString().toStdString() + "）"
                : "待ち受けを始められません（" + settings.address.toString().toStdString() + "）";
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the system picks a port; reading back the bound one makes url show the real
    // port.
    server->port_ = info ? info->port : settings.port;
    return server;
}

Server::~Server() {
    // The daemon is stopped before fd_ is closed, because running answers duplicate fd_.
    if (daemon_) MHD_stop_daemon(daemon_);
    if (fd_ >= 0) close(fd_);
}

std::string Server::url() const {
    return shareUrl(settings_.address, port_, settings_.token);
}

int Server::phones() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(phones_.size());
}

bool Server::idleFor(std::chrono::steady_clock::duration span) const {
    // Idle only with no open connection and no activity for at least span.
    return open_.load() == 0 && ticks() - lastActive_.load() >= span.count();
}

} // namespace share
