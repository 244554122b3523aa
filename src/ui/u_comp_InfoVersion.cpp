/*
 * Joins the four numbers of ReadVersionRecord with dots, setting the parts to "0" first so a
 * failed read leaves no old values.
 */
#include "ui/u_comp_InfoVersion.h"

#include "ui/u_comp_InfoVersion_record.h"

QString TInfoVersion::GetVersionText()
{
    for (QString &part : FParts)
        part = QStringLiteral("0");
    if (const auto parts = ReadVersionRecord())
        for (int i = 0; i < 4; ++i)
            FParts[i] = QString::number((*parts)[i]);
    return FParts[0] + QLatin1Char('.') + FParts[1] + QLatin1Char('.') + FParts[2] + QLatin1Char('.') + FParts[3];
}
