/*
 * Sorts addresses into kinds and uses those kinds for two choices: which of this computer's
 * addresses a share may listen on, and which connecting peers it lets in. classify underlies both.
 * privateAddresses filters and orders a list, lanAddresses feeds it the addresses of running
 * interfaces, and shareUrl formats a chosen address.
 */
#include "share/Addresses.h"

#include <QNetworkInterface>
#include <algorithm>

namespace share {

AddressKind classify(const QHostAddress& given) {
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (address.isLoopback()) return AddressKind::loopback;
    if (address.isLinkLocal()) return AddressKind::linkLocal;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        // Compares the top 8, 12 and 16 bits with 10, 172.16 and 192.168 in turn.
        if ((a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168))
            return AddressKind::privateLan;
        return AddressKind::other;
    }
    // fc00::/7 means the first byte's top seven bits are 1111110.
    if (address.protocol() == QAbstractSocket::IPv6Protocol &&
        (address.toIPv6Address()[0] & 0xfe) == 0xfc)
        return AddressKind::privateLan;
    return AddressKind::other;
}

std::vector<QHostAddress> privateAddresses(const QList<QHostAddress>& addresses) {
    std::vector<QHostAddress> found;
    for (const QHostAddress& a : addresses) {
        QHostAddress plain = a;
        // The scope id is cleared before comparing, so an address seen with and without a scope is
        // kept once.
        plain.setScopeId({});
        if (classify(plain) == AddressKind::privateLan &&
            std::find(found.begin(), found.end(), plain) == found.end())
            found.push_back(plain);
    }
    // IPv4 first: the shorter address, and the one every phone reaches.
    std::stable_partition(found.begin(), found.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return found;
}

std::vector<QHostAddress> lanAddresses() {
    QList<QHostAddress> all;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        // Interfaces that are down, not running or loopback contribute nothing.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            all.append(e.ip());
    }
    return privateAddresses(all);
}

bool peerAllowed(const QHostAddress& peer, const QHostAddress& listening) {
    switch (classify(peer)) {
    case AddressKind::privateLan:
        return true;
    case AddressKind::loopback:
        // A loopback peer is accepted only when the share itself listens on loopback.
        return classify(listening) == AddressKind::loopback;
    default:
        return false;
    }
}

bool peerAllowed(const sockaddr* peer, const QHostAddress& listening) {
    // A null peer is refused.
    return peer && peerAllowed(QHostAddress(peer), listening);
}

std::string shareUrl(const QHostAddress& address, unsigned port, const std::string& token) {
    // The brackets keep the port's colon from being read as part of an IPv6 address.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? "[" + address.toString() + "]"
                             : address.toString();
    return "http://" + host.toStdString() + ":" + std::to_string(port) + "/" + token + "/";
}

} // namespace share
