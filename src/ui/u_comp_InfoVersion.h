#pragma once

#include <QString>

// The version of the running executable, read from its own version record: on Windows its version
// resource (the product version of the resource's fixed part), elsewhere a resource that the build
// compiles into the executable (":/tidewell/version", four 16-bit parts such as "1.0.0.18"). Only the
// executable carries it; a program built without it reads 0.0.0.0.
class TInfoVersion
{
public:
    // The four parts joined by ".", each in decimal without leading zeros. The record is read again at
    // every call; a missing or malformed record gives 0.0.0.0.
    QString GetVersionText();

    // The parts as the last GetVersionText read them, "0" until then.
    QString First() const { return FParts[0]; }
    QString Second() const { return FParts[1]; }
    QString Third() const { return FParts[2]; }
    QString Fourth() const { return FParts[3]; }

private:
    QString FParts[4] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
};
