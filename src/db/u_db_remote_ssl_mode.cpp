/*
 * Converts encryption modes to and from their names; the spellings stand in SslModeName alone, and
 * parsing compares against them.
 */
#include "db/u_db_remote_ssl_mode.h"

std::optional<TSslMode> SslModeFromName(const QString &name)
{
    // A new mode must be added to this list too, or its name is not recognised. Spaces around the
    // name are ignored.
    for (TSslMode mode :
         {TSslMode::Disabled, TSslMode::Preferred, TSslMode::Required, TSslMode::VerifyCa, TSslMode::VerifyIdentity})
        if (name.trimmed().compare(SslModeName(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

QString SslModeName(TSslMode mode)
{
    switch (mode) {
    case TSslMode::Disabled:
        return QStringLiteral("DISABLED");
    case TSslMode::Preferred:
        return QStringLiteral("PREFERRED");
    case TSslMode::Required:
        return QStringLiteral("REQUIRED");
    case TSslMode::VerifyCa:
        return QStringLiteral("VERIFY_CA");
    case TSslMode::VerifyIdentity:
        return QStringLiteral("VERIFY_IDENTITY");
    }
    return QString();
}
