#pragma once
// Which addresses a share listens on and which peers it lets in: the home
// network's private ranges (IPv4 10/8, 172.16/12, 192.168/16; IPv6 unique-local
// fc00::/7), and loopback only when the share was told to listen there.
#include <QHostAddress>
#include <QList>
#include <string>
#include <vector>

struct sockaddr;

namespace share {

enum class AddressKind {
    privateLan, // a home network's
    loopback,   // this computer only
    linkLocal,  // 169.254/16, fe80::/10: never chosen
    other,      // public, multicast, unspecified
};

// An IPv4 address mapped into IPv6 is classified as the IPv4 address.
AddressKind classify(const QHostAddress& address);

// The private addresses among those, in their order, each once.
std::vector<QHostAddress> privateAddresses(const QList<QHostAddress>& addresses);
// The private addresses of this computer's interfaces that are up.
std::vector<QHostAddress> lanAddresses();

// Whether a peer may talk to a share listening on that address: a private
// peer always, a loopback one only to a share on loopback.
bool peerAllowed(const QHostAddress& peer, const QHostAddress& listening);
bool peerAllowed(const sockaddr* peer, const QHostAddress& listening);

// "http://192.168.1.5:8080/TOKEN/", the IPv6 address in brackets.
std::string shareUrl(const QHostAddress& address, unsigned port, const std::string& token);

} // namespace share
