#include "db/u_db_local_client.h"

#include "db/u_db_local.h"
#include "db/u_db_local_loader.h"
#include "db/u_db_local_lock_folder.h"
#include "support/u_text_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <vector>

void StartLocalClient()
{
    // The engine's own folder is open to the firebird group only once the server package made it: a user
    // outside that group gets a folder of their own, so that opening a database file by its path works
    // for anyone.
    SetUpLockFolder(QStringLiteral("/tmp/firebird"));
    try {
        FbMaster();
    } catch (const EFbClientMissing &) {
        // told when the practice database is opened, where the log shows it
    }
}

void ShutdownLocalClient()
{
    try {
        FbGuard([] {
            TFbStatus status;
            FbProvider()->shutdown(&status, 0, fb_shutrsn_app_stopped);
        });
    } catch (const EDatabaseError &) {
        // the process ends all the same
    }
}

Firebird::IMaster *FbMaster()
{
    // Until a client is found, every call looks for it again: it may be installed while the program runs.
    static Firebird::IMaster *const master = FbClientEntry()();
    return master;
}

Firebird::IUtil *FbUtil()
{
    static Firebird::IUtil *const util = FbMaster()->getUtilInterface();
    return util;
}

Firebird::IProvider *FbProvider()
{
    // One for the whole process: every session attaches through it.
    static Firebird::IProvider *const provider = FbMaster()->getDispatcher();
    return provider;
}

QString FbErrorMessage(const Firebird::IStatus *status)
{
    std::vector<char> buffer(4096);
    FbUtil()->formatStatus(buffer.data(), unsigned(buffer.size()), const_cast<Firebird::IStatus *>(status));
    const QByteArray bytes(buffer.data(), qsizetype(qstrnlen(buffer.data(), uint(buffer.size()))));
    // A path in the message may come in either encoding; the message's lines are joined for the log.
    return DecodeText(bytes, DetectEncoding(bytes)).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int FbErrorCode(const Firebird::IStatus *status)
{
    const intptr_t *errors = const_cast<Firebird::IStatus *>(status)->getErrors();
    return errors && errors[0] == isc_arg_gds ? int(errors[1]) : 0;
}

TFbXpb FbNewXpb(TFbStatus &status, unsigned kind)
{
    return TFbXpb(FbUtil()->getXpbBuilder(&status, kind, nullptr, 0));
}

TFbRef<Firebird::IAttachment> FbAttach(TFbStatus &status, const QString &databaseName, const QString &user,
                                       const QString &password, int connectTimeoutSeconds)
{
    const TFbXpb dpb = FbNewXpb(status, Firebird::IXpbBuilder::DPB);
    if (!user.isEmpty())
        dpb->insertString(&status, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_lc_ctype, "NONE");
    if (connectTimeoutSeconds > 0)
        dpb->insertInt(&status, isc_dpb_connect_timeout, connectTimeoutSeconds);
    // In UTF-8, said so: without the tag the client reads the name in the system's code page, which on
    // Windows cannot hold every name a folder may have.
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    const QByteArray name = databaseName.toUtf8();
    return TFbRef<Firebird::IAttachment>(FbProvider()->attachDatabase(
        &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

TFbRef<Firebird::ITransaction> FbStartTransaction(TFbStatus &status, Firebird::IAttachment *attachment, bool readOnly)
{
    const TFbXpb tpb = FbNewXpb(status, Firebird::IXpbBuilder::TPB);
    tpb->insertTag(&status, isc_tpb_read_committed);
    tpb->insertTag(&status, isc_tpb_rec_version);
    tpb->insertTag(&status, isc_tpb_nowait);
    tpb->insertTag(&status, readOnly ? isc_tpb_read : isc_tpb_write);
    return TFbRef<Firebird::ITransaction>(
        attachment->startTransaction(&status, tpb->getBufferLength(&status), tpb->getBuffer(&status)));
}
