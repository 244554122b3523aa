#include "ui/u_comp_InfoVersion.h"

#include <QFile>
#include <array>
#include <optional>

const QString TInfoVersion::RecordPath = QStringLiteral(":/tidewell/version");

namespace {

// The four parts of a record, or nothing when it is not four 16-bit decimal numbers.
std::optional<std::array<quint16, 4>> ReadRecord()
{
    QFile file(TInfoVersion::RecordPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> texts = file.readAll().trimmed().split('.');
    if (texts.size() != 4)
        return std::nullopt;
    std::array<quint16, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parts[i] = texts[i].toUShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return parts;
}

} // namespace

QString TInfoVersion::GetVersionText()
{
    for (QString &part : FParts)
        part = QStringLiteral("0");
    if (const auto parts = ReadRecord())
        for (int i = 0; i < 4; ++i)
            FParts[i] = QString::number((*parts)[i]);
    return FParts[0] + QLatin1Char('.') + FParts[1] + QLatin1Char('.') + FParts[2] + QLatin1Char('.') + FParts[3];
}
