/*
 * Passes the bytes through unchanged both ways, so Open always yields a value and the length test
 * is left to ReadKey.
 */
#include "core/u_objet_TSecretBox_key.h"

namespace SecretKeyFile {

QByteArray Seal(const QByteArray &key)
{
    return key;
}

std::optional<QByteArray> Open(const QByteArray &content)
{
    return content;
}

} // namespace SecretKeyFile
