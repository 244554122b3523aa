/*
 * Parses the version text held in a Qt resource into four numbers, or gives nothing at all.
 */
#include "ui/u_comp_InfoVersion_record.h"

#include <QFile>
#include <QList>

std::optional<std::array<quint16, 4>> ReadVersionRecord()
{
    // Compiled into the executable by the build, as text: "1.0.0.18".
    QFile file(QStringLiteral(":/tidewell/version"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> texts = file.readAll().trimmed().split('.');
    if (texts.size() != 4)
        return std::nullopt;
    std::array<quint16, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Empty text, non-digits and values above 65535 clear ok, so "1.0.0.70000" gives no
        // record.
        parts[i] = texts[i].toUShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return parts;
}
