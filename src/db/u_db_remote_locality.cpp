/*
 * Looks a host up, collects the addresses of this computer's active network interfaces and tests
 * every address found against them. Nothing is kept between calls, so a change of network shows in
 * the next answer.
 */
#include "db/u_db_remote_locality.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <algorithm>

namespace {

bool IsLocalAddress(const QHostAddress &address, const QList<QNetworkAddressEntry> &own)
{
    if (address.isLoopback() || address.isLinkLocal())
        return true;
    return std::any_of(own.begin(), own.end(), [&address](const QNetworkAddressEntry &entry) {
        return address.isEqual(entry.ip(), QHostAddress::TolerantConversion) ||
               (entry.prefixLength() > 0 && address.isInSubnet(entry.ip(), entry.prefixLength()));
    });
}

} // namespace

bool IsOnLocalNetwork(const QString &host)
{
    const QString name = host.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(name))
        addresses.append(literal);
    else
        addresses = QHostInfo::fromName(name).addresses();
    // Needed before the final test, since all_of is true for an empty list and would call an
    // unresolved name local.
    if (addresses.isEmpty())
        return false;
    QList<QNetworkAddressEntry> own;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        if (interface.flags().testFlag(QNetworkInterface::IsUp))
            own += interface.addressEntries();
    return std::all_of(addresses.begin(), addresses.end(),
                       [&own](const QHostAddress &address) { return IsLocalAddress(address, own); });
}
