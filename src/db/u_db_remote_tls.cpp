// The TLS and login policy of the remote session: what each attempt at opening it asks of the client
// library, and the attempts that the mode and what the host showed before call for.
#include "db/u_db_remote_impl.h"
#include "db/u_db_remote_system_ca.h"

#include <utility>

namespace {

TAttempt PlainAttempt(const TRemoteTrust &trust)
{
    return {false, TSslMode::Disabled, {false, std::nullopt, trust.RsaKey}};
}

TAttempt TlsAttempt(TSslMode checks, std::optional<QString> certificate = std::nullopt)
{
    return {true, checks, {true, std::move(certificate), {}}};
}

} // namespace

const char *const TRemoteConnection::LoginMethods = "mysql_native_password,caching_sha2_password,client_ed25519";

// With TLS asked, the session is always encrypted: the library refuses a server that offers no TLS at its
// greeting, before it sends any login packet, only when it has a fingerprint to check or an identity to
// verify, and an empty fingerprint asks for that refusal while checking none. The checks of the verifying
// modes are made in the TLS handshake, which also comes before the login.
void ApplyTls(MYSQL *handle, bool tls, TSslMode checks, const QByteArray &caFile)
{
    if (!tls)
        return;
    const my_bool on = 1;
    mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(handle, MARIADB_OPT_TLS_PEER_FP, "");
    if (checks < TSslMode::VerifyCa)
        return;
    // A CA to check against makes the library verify the certificate's chain.
    if (caFile.isEmpty())
        VerifyAgainstSystemCas(handle);
    else
        mysql_optionsv(handle, MYSQL_OPT_SSL_CA, caFile.constData());
    if (checks == TSslMode::VerifyIdentity)
        mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

void RaiseIfStopped(const TRemoteHandshakeWatch &watch, const TRemoteHandshakeWatch::TGuard &guard)
{
    switch (watch.Stopped()) {
    case TRemoteHandshakeWatch::TStop::None:
        return;
    case TRemoteHandshakeWatch::TStop::Certificate: {
        const QString pinned = guard.Certificate.value_or(QString());
        throw ERemoteCertificateChanged(
            QStringLiteral("Connexion MySQL refusée : le serveur montre un autre certificat que celui retenu "
                           "(empreinte SHA-256 %1 retenue, %2 montrée) et demande le mot de passe en clair")
                .arg(pinned, watch.ShownCertificate()),
            pinned, watch.ShownCertificate());
    }
    case TRemoteHandshakeWatch::TStop::RsaKey:
        throw ERemoteRsaKeyChanged(
            QStringLiteral("Connexion MySQL refusée : le serveur donne une autre clé RSA que celle retenue (empreinte "
                           "SHA-256 %1 retenue, %2 donnée) pour y chiffrer le mot de passe")
                .arg(guard.RsaKey, watch.ShownRsaKey()),
            guard.RsaKey, watch.ShownRsaKey());
    }
}

QString NoTlsOfferedMessage(const QString &mode)
{
    return QStringLiteral("Chiffrement MySQL impossible (SslMode=%1) : le serveur ne propose pas TLS").arg(mode);
}

QString LoginMethodMessage(const QString &method, const QString &libraryMessage)
{
    const QString allowed = QString::fromLatin1(TRemoteConnection::LoginMethods).replace(QLatin1Char(','), ", ");
    if (method.isEmpty())
        return QStringLiteral("Connexion MySQL refusée : le serveur demande une méthode de connexion qui n'est pas "
                              "permise (%1) ; méthodes permises : %2")
            .arg(libraryMessage, allowed);
    // What each refused method does, as it is: most of them send the password in clear, one is only unknown
    // to the client library.
    QString why = QStringLiteral("qui n'est pas permise");
    if (method == QLatin1String("mysql_clear_password") || method == QLatin1String("dialog"))
        why = QStringLiteral("qui fait passer le mot de passe en clair");
    else if (method == QLatin1String("parsec"))
        why = QStringLiteral("qui n'envoie pas le mot de passe mais que la bibliothèque MySQL de ce programme ne "
                             "connaît pas (le compte peut utiliser l'une des méthodes permises)");
    return QStringLiteral("Connexion MySQL refusée : le serveur demande la méthode de connexion « %1 », %2 ; "
                          "méthodes permises : %3")
        .arg(method, why, allowed);
}

void TRemoteConnection::TImpl::OpenTrusted(const TRemoteConnection &settings)
{
    const TRemoteTrust &trust = settings.Trust;
    if (settings.SslMode == TSslMode::Disabled) {
        Open(settings, PlainAttempt(trust));
        return;
    }
    // The verifying modes make their own checks at every session.
    if (settings.SslMode >= TSslMode::VerifyCa) {
        Open(settings, TlsAttempt(settings.SslMode));
        return;
    }
    try {
        if (trust.TlsRemembered && trust.Verified)
            Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
        else if (trust.TlsRemembered && !trust.Certificate.isEmpty())
            OpenPinned(settings);
        else
            OpenFirstContact(settings);
    } catch (const ERemoteTlsError &error) {
        // Under Preferred a server without TLS gets a plain session, asked for as plain: asked for TLS,
        // the client library would take the session for a secure one and let caching_sha2_password send
        // the password in clear over it.
        if (!error.NoTlsOffered() || settings.SslMode != TSslMode::Preferred || trust.TlsRemembered)
            throw;
        Open(settings, PlainAttempt(trust));
    }
}

void TRemoteConnection::TImpl::OpenFirstContact(const TRemoteConnection &settings)
{
    // A certificate that verifies for the host's name is remembered as such; any other is taken as it is.
    if (!OpenVerified(settings))
        Open(settings, TlsAttempt(TSslMode::Required));
}

bool TRemoteConnection::TImpl::OpenVerified(const TRemoteConnection &settings)
{
    try {
        Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
        return true;
    } catch (const ERemoteTlsError &error) {
        if (error.NoTlsOffered())
            throw;
        return false;
    }
}

void TRemoteConnection::TImpl::OpenPinned(const TRemoteConnection &settings)
{
    const QString &pinned = settings.Trust.Certificate;
    // The password goes in clear through the certificate remembered alone; another one still lets the
    // login methods through that prove the password without sending it.
    QString shown;
    try {
        Open(settings, TlsAttempt(TSslMode::Required, pinned));
        if (TlsFingerprint == pinned || Unverified.contains(TlsFingerprint))
            return;
        shown = TlsFingerprint;
        CloseAttempt();
    } catch (const ERemoteCertificateChanged &error) {
        if (Unverified.contains(error.Shown()))
            throw;
        // A host that renewed a real certificate gets the password through it.
        if (OpenVerified(settings))
            return;
        Unverified.insert(error.Shown());
        throw;
    }
    if (OpenVerified(settings))
        return;
    Unverified.insert(shown);
    Open(settings, TlsAttempt(TSslMode::Required, pinned));
}

void TRemoteConnection::TImpl::CloseAttempt()
{
    Handle.reset();
    TlsFingerprint.clear();
}
