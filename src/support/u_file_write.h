#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class QFileDevice;

// Every write into the program's own files (the INI files, the resume files, the journal) goes through
// here, checked to its last byte: a file opened unbuffered reaches the system at each write, so that a
// full disk or an I/O error is seen where it happens, with the system's reason, and not lost in a buffer
// that a later flush or close fails to empty.

// Writes every byte into the open file; false, with the reason, after a failed or short write (what was
// written by then stays in the file: the caller cuts it back or drops the file).
bool WriteChecked(QFileDevice &file, QByteArrayView bytes, QString &error);
// Puts what the file holds on the disk; false, with the reason, when the system cannot.
bool SyncFile(QFileDevice &file, QString &error);
// Puts the folder of a file just renamed on the disk, so that the rename itself survives a power cut;
// true where the system has no such thing.
bool SyncFolderOf(const QString &fileName, QString &error);

// A full disk for the tests, the one seam through which they make these writes fail: while it lives, the
// writes above take only so many more bytes in all, the rest of each write failing as on a full disk
// with the system's own words; with syncFails, every sync fails too, as after an I/O error. One at a time.
class TDiskFullSeam
{
public:
    explicit TDiskFullSeam(qint64 bytesLeft, bool syncFails = false);
    ~TDiskFullSeam();
    TDiskFullSeam(const TDiskFullSeam &) = delete;
    TDiskFullSeam &operator=(const TDiskFullSeam &) = delete;

    // Whether the seam took a write or a sync away since it began.
    bool Failed() const { return FFailed; }

private:
    friend bool WriteChecked(QFileDevice &file, QByteArrayView bytes, QString &error);
    friend bool SyncFile(QFileDevice &file, QString &error);
    qint64 FBytesLeft;
    bool FSyncFails;
    bool FFailed = false;
};
