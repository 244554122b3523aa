#pragma once

#include <QString>
#include <optional>

// How the session is encrypted, with the meanings of MySQL's own clients' --ssl-mode:
// - Disabled: never;
// - Preferred: whenever the server offers it, with no check of its certificate;
// - Required: always, with no check of the certificate;
// - VerifyCa: always, with a certificate signed by the given CA (or one of the system's store);
// - VerifyIdentity: as VerifyCa, and the certificate names the host connected to.
enum class TSslMode
{
    Disabled,
    Preferred,
    Required,
    VerifyCa,
    VerifyIdentity,
};

// The mode of a name as MySQL's clients spell it ("VERIFY_CA"), in any case; none for another text.
std::optional<TSslMode> SslModeFromName(const QString &name);
QString SslModeName(TSslMode mode);
