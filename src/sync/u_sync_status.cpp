/*
 * Keeps what the operations report and turns it into one French sentence on demand. Started and
 * Progress set what is running; Ended clears it, adds the rows sent, and is the one place where a
 * failure is recorded or lifted. Text then picks by priority: a running operation, else a failure
 * under way, else the state at rest. The clock is read again at each call, so the same state can
 * read differently after midnight.
 */
#include "sync/u_sync_status.h"

namespace {

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// "12 345": groups of three digits apart, as the hints write counts.
QString Rows(qint64 rows)
{
    QString digits = QString::number(rows);
    // Works from the right, so the positions still to come are not shifted: 1234567 is cut at 4,
    // then at 1, giving "1 234 567". The separator is the narrow no-break space, which keeps a
    // number from being split between two lines.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x202F));
    return digits;
}

QString Running(TSyncOperation operation)
{
    // The cycle has no words of its own and falls through to the general sentence after the
    // switch.
    switch (operation) {
    case TSyncOperation::Upload:
        return QStringLiteral("Remontée de toute la base en cours");
    case TSyncOperation::Clearing:
        return QStringLiteral("Vidage des tables MySQL en cours");
    case TSyncOperation::Verification:
        return QStringLiteral("Vérification des tables MySQL en cours");
    case TSyncOperation::Cycle:
        break;
    }
    return QStringLiteral("Synchronisation en cours");
}

QString FailureOf(TSyncOperation operation)
{
    switch (operation) {
    case TSyncOperation::Upload:
        return QStringLiteral("Échec de la remontée de toute la base");
    case TSyncOperation::Clearing:
        return QStringLiteral("Échec du vidage des tables MySQL");
    case TSyncOperation::Verification:
        return QStringLiteral("Échec de la vérification des tables MySQL");
    case TSyncOperation::Cycle:
        break;
    }
    return QStringLiteral("Échec");
}

} // namespace

void TSyncStatus::Started(TSyncOperation operation)
{
    // A recorded failure is left in place: it is only hidden while the operation runs, and shows
    // again if the end does not lift it.
    FRunning = operation;
    FTable.clear();
}

void TSyncStatus::Progress(const TSyncProgress &progress)
{
    FTable = progress.Table;
}

void TSyncStatus::Ended(const TSyncEnd &end, const TSyncCause &cause, qint64 rowsSent)
{
    FRunning.reset();
    FTable.clear();
    const QDate today = FNow().Date();
    // The count restarts at the first end on a new day: 12 rows at 23:50 then 3 at 00:10 leave 3.
    // An operation that runs past midnight counts wholly on the day it ends. The rows are added
    // whatever the outcome, since a failed or interrupted operation may have sent some.
    if (FSentDay != today) {
        FSentDay = today;
        FSentToday = 0;
    }
    FSentToday += rowsSent;
    switch (end.Outcome) {
    case TSyncOutcome::Completed:
        // A completed cycle lifts any failure, whichever operation it came from. Another operation
        // lifts only a failure of its own kind: a completed upload ends a failed upload, but not
        // failing cycles. Only a cycle moves the date of the last success.
        if (end.Operation == TSyncOperation::Cycle) {
            FLastSuccess = end.At;
            FFailingSince.reset();
        } else if (FFailingSince && FFailedOperation == end.Operation) {
            FFailingSince.reset();
        }
        break;
    case TSyncOutcome::Failed:
        // A failure of the cycles is told until a cycle completes; it outweighs that of another operation.
        if (!FFailingSince || (end.Operation == TSyncOperation::Cycle && FFailedOperation != TSyncOperation::Cycle)) {
            // Keeps the first failure of a run: cycles failing at 14:05 and 14:10 are still told
            // as 14:05. A cycle that fails at 14:10 after an upload failed at 14:00 takes over
            // with its own time.
            FFailingSince = end.At;
            FFailedOperation = end.Operation;
        }
        // Tested after the takeover above, so a new failure brings its cause along. A repeated one
        // refreshes the cause while the time stays that of the first; a failure of a different,
        // outweighed operation changes neither.
        if (end.Operation == FFailedOperation)
            FCause = cause;
        break;
    case TSyncOutcome::Interrupted:
        break;
    }
}

QString TSyncStatus::When(const TDateTime &at)
{
    return QStringLiteral("%1 à %2:%3")
        .arg(at.Date().toString(QStringLiteral("dd/MM/yyyy")), TwoDigits(at.Hour()), TwoDigits(at.Minute()));
}

bool TSyncStatus::IsToday(const TDateTime &at) const
{
    return at.Date() == FNow().Date();
}

QString TSyncStatus::CauseText(const TSyncCause &cause)
{
    using K = TSyncCause::TKind;
    switch (cause.Kind) {
    case K::MySQLUnreachable:
        return QStringLiteral("le serveur MySQL ne répond pas");
    case K::MySQLLoginRefused:
        return QStringLiteral("le serveur MySQL refuse l'identifiant ou le mot de passe");
    case K::MySQLNoDatabase:
        return QStringLiteral("la base MySQL n'existe pas ou est fermée à cet identifiant");
    case K::MySQLCertificate:
        return QStringLiteral("le certificat du serveur MySQL n'est pas celui attendu");
    case K::MySQLEncryption:
        return QStringLiteral("la connexion au serveur MySQL ne peut pas être chiffrée comme demandé");
    case K::MySQLLost:
        return QStringLiteral("la connexion au serveur MySQL a été coupée");
    case K::LocalUnreachable:
        return QStringLiteral("la base CliniNova ne répond pas");
    case K::LocalLoginRefused:
        return QStringLiteral("la base CliniNova refuse l'identifiant ou le mot de passe");
    case K::LocalMissing:
        return QStringLiteral("la base CliniNova est introuvable");
    case K::RowRefused:
        return QStringLiteral("MySQL refuse une fiche de %1 (ID %2)").arg(cause.Table).arg(cause.Id);
    case K::Mapping:
        return QStringLiteral("les correspondances de la table %1 ne conviennent pas").arg(cause.Table);
    case K::FileNotWritten:
        return QStringLiteral("un fichier du programme n'a pas pu être écrit");
    case K::None:
    case K::Other:
        break;
    }
    return QStringLiteral("une erreur est survenue");
}

// The day is compared here as well, because the counter is reset only when an operation ends:
// after midnight yesterday's count is still stored and must not be shown as today's.
QString TSyncStatus::RestText() const
{
    // Only what this run sent is known: none said is no claim that none went today.
    const qint64 sent = FSentDay == FNow().Date() ? FSentToday : 0;
    const QString rows = sent == 0   ? QString()
                         : sent == 1 ? QStringLiteral(" (1 fiche envoyée aujourd'hui)")
                                     : QStringLiteral(" (%1 fiches envoyées aujourd'hui)").arg(Rows(sent));
    const QString state = FPeriodic ? QStringLiteral("À jour") : QStringLiteral("Synchronisation arrêtée");
    // Without any success there is no date to give, and the count of rows is left out too, even
    // when some were sent.
    if (!FLastSuccess)
        return (FPeriodic ? QStringLiteral("Synchronisation lancée") : state) +
               QStringLiteral(" : aucune synchronisation réussie pour l'instant");
    return QStringLiteral("%1 : dernière synchronisation réussie le %2%3").arg(state, When(*FLastSuccess), rows);
}

QString TSyncStatus::Text() const
{
    if (FRunning)
        return Running(*FRunning) +
               (FTable.isEmpty() ? QStringLiteral("…") : QStringLiteral(" : ") + FTable + QStringLiteral("…"));
    if (FFailingSince) {
        // "depuis 14:05" for the cycles, which fail until one completes; "à 14:05" for another operation.
        const TDateTime &since = *FFailingSince;
        const bool cycles = FFailedOperation == TSyncOperation::Cycle;
        const QString time = TwoDigits(since.Hour()) + QLatin1Char(':') + TwoDigits(since.Minute());
        // A failure of today is told by its time alone; from the next day on the date is added, as
        // in "depuis le 04/01/2027 à 14:05".
        const QString when = IsToday(since)
                                 ? (cycles ? QStringLiteral("depuis ") : QStringLiteral("à ")) + time
                                 : (cycles ? QStringLiteral("depuis le ") : QStringLiteral("le ")) + When(since);
        // One arg call with all the texts replaces the places in a single pass, so a "%1" inside a
        // table name is not taken for a place.
        return QStringLiteral("%1 %2 : %3 (voir le journal)").arg(FailureOf(FFailedOperation), when, CauseText(FCause));
    }
    return RestText();
}
