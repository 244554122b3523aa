#include "u_sync_resume_file.h"

void TResumeFile::Append(const std::vector<qint32> &ids)
{
    if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray lines;
    lines.reserve(qsizetype(ids.size()) * 12);
    for (const qint32 id : ids)
        lines += QByteArray::number(id) + "\r\n";
    FFile.write(lines);
    FFile.flush();
}
