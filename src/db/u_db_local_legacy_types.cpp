#include "db/u_db_local_legacy_types.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The on-disk structure of Firebird 4 and 5; Firebird 3 writes 12. Each engine opens its own major
// version only, so the database's tells the engine's.
constexpr int FirstOdsWithNewTypes = 13;

// The value of one item of an information reply, a little-endian integer of the length it gives.
int OdsMajorVersion(TFbStatus &status, Firebird::IAttachment *attachment)
{
    const unsigned char items[] = {isc_info_ods_version, isc_info_end};
    unsigned char reply[32] = {};
    attachment->getInfo(&status, sizeof items, items, sizeof reply, reply);
    if (reply[0] != isc_info_ods_version)
        return 0;
    const unsigned length = unsigned(reply[1]) | unsigned(reply[2]) << 8;
    if (length == 0 || length > 4)
        return 0;
    unsigned value = 0;
    for (unsigned i = 0; i < length; ++i)
        value |= unsigned(reply[3 + i]) << (8 * i);
    return int(value);
}

void Execute(TFbStatus &status, Firebird::IAttachment *attachment, const QByteArray &statement)
{
    attachment->execute(&status, nullptr, unsigned(statement.size()), statement.constData(), 3, nullptr, nullptr,
                        nullptr, nullptr);
}

} // namespace

QString FbSessionTimeZone()
{
    // The name goes into a statement: a zone name is letters, digits and "/_+-" only.
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z][A-Za-z0-9/_+-]*$"));
    const QString name = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (zoneName.match(name).hasMatch())
        return name;
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) / 60;
    const int minutes = offset < 0 ? -offset : offset;
    return QStringLiteral("%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void FbUseLegacyTypes(TFbStatus &status, Firebird::IAttachment *attachment)
{
    if (OdsMajorVersion(status, attachment) < FirstOdsWithNewTypes)
        return;
    Execute(status, attachment, QByteArrayLiteral("SET BIND OF DECFLOAT TO LEGACY"));
    Execute(status, attachment, QByteArrayLiteral("SET BIND OF INT128 TO LEGACY"));
    Execute(status, attachment, QByteArrayLiteral("SET BIND OF TIME ZONE TO LEGACY"));
    Execute(status, attachment, "SET TIME ZONE '" + FbSessionTimeZone().toLatin1() + '\'');
}
