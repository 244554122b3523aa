#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// The program folder of a documentation picture: a temporary folder holding only the config.ini given,
// and a temporary configuration home for the password key, both gone with the object.
class TScreenshotFolder
{
public:
    TScreenshotFolder() { qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit()); }

    // Writes config.ini; false when it cannot be written.
    bool WriteConfig(const QByteArray &config) const
    {
        QFile file(AppFolder + QStringLiteral("config.ini"));
        return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
    }

private:
    QTemporaryDir FHome;
    QTemporaryDir FFolder;

public:
    // Ends with a separator.
    const QString AppFolder = FFolder.path() + QLatin1Char('/');
};
