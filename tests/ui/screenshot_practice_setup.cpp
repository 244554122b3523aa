// Saves the pictures of a practice's set-up into the folder named on the command line: the parameters
// dialog with its set-up window and the sentences of both connection tests (practice-setup.png), the
// mappings proposed for two tables (mappings-proposal.png), and the status line of the main window up to
// date and failing (status-line.png). The sentences are those the
// tests write for the outcomes shown. Runs offscreen (QT_QPA_PLATFORM=offscreen) for the documentation.

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "sync/u_sync_connection_test.h"
#include "u_screenshot_folder.h"
#include "ui/u_form_main.h"
#include "ui/u_form_parametres_database.h"
#include "ui/u_form_proposition_correspondances.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTreeWidgetItem>

namespace {

// Side by side, as they stand on the screen.
QPixmap Beside(const QPixmap &left, const QPixmap &right)
{
    // One pixel is left between the two: widths of 400 and 300 give 701. The height is that of the
    // taller one.
    QPixmap both(left.width() + right.width() + 1, std::max(left.height(), right.height()));
    // A new pixmap has undefined contents, and the gap and the space under the shorter picture are
    // not drawn over.
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + 1, 0, right);
    return both;
}

// Leaves a white band of 8 pixels between the two, so two strips 100 high give a picture 208 high.
QPixmap Above(const QPixmap &top, const QPixmap &bottom)
{
    QPixmap both(std::max(top.width(), bottom.width()), top.height() + bottom.height() + 8);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(0, top.height() + 8, bottom);
    return both;
}

} // namespace

// Returns 2 for a wrong command line, 1 when the configuration or a picture could not be written,
// and 0 otherwise. No event loop is run: each window is shown, grabbed and left behind in turn.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        qCritical("usage: screenshot_practice_setup <folder>");
        return 2;
    }
    // The file names are appended directly to this, hence the slash.
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const TScreenshotFolder folder;
    const QString &appFolder = folder.AppFolder;
    if (!folder.WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=5\r\nSynchroAutoStart=1\r\n"
                            "CliniNovaDatabaseIsLocal=1\r\n"
                            "CliniNovaDatabasePathFileName=C:\\CliniNova\\Database\\BASE.CN2\r\n"
                            "[MySQL_Database]\r\nHost=web.cabinet-veterinaire.fr\r\nPort=3306\r\n"
                            "DatabaseName=cabinet\r\nLogin=veto\r\nPassword=motdepasse\r\nSslMode=VERIFY_IDENTITY\r\n"))
        return 1;
    // Stays in force until main returns, so the pictures do not change with the day they are made.
    // It gives the same instant as the end of the cycle shown in the status line.
    const TClockOverride clock([] { return TDateTime::Encode(2027, 1, 4, 14, 32, 10); });
    TContext context(appFolder);
    // Reads the configuration written above, which must be in place first; the dialog then fills
    // its fields from the context.
    context.Load();
    THistory history(appFolder);

    TFParametresDatabase dialog(context, history);
    dialog.InitDialog();
    // Filled in by hand, so no server is contacted. The address, login and database repeat those
    // of the configuration, so that the sentence agrees with the fields beside it.
    TRemoteTestResult remote;
    remote.Reach = TRemoteTestResult::TReach::Open;
    remote.Address = QStringLiteral("web.cabinet-veterinaire.fr:3306");
    remote.Login = QStringLiteral("veto");
    remote.Database = QStringLiteral("cabinet");
    remote.TlsVersion = QStringLiteral("TLSv1.3");
    remote.Verified = true;
    remote.CertificateName = QStringLiteral("web.cabinet-veterinaire.fr");
    remote.Tables.Found = QStringList{"clients", "animaux", "poids", "relances", "events"};
    dialog.lbTestMySQL->setText(RemoteTestSentences(remote).join(QLatin1Char(' ')));
    TLocalTestResult local;
    local.Reach = TLocalTestResult::TReach::Open;
    local.Tables.Found = remote.Tables.Found;
    dialog.lbTestCliniNova->setText(LocalTestSentences(local).join(QLatin1Char(' ')));
    dialog.show();
    // The result is kept and not acted on at once, so that a picture that cannot be saved does not
    // hold back the others.
    const bool setup =
        Beside(dialog.grab(), dialog.SetupWindow->grab()).save(out + QStringLiteral("practice-setup.png"));
    dialog.hide();

    // The proposal as the set-up makes it from a practice's columns: one unticked by the user, one that
    // cannot be sent.
    const auto mapping = [](const char *local, const char *type, qint32 code, const QString &notProposed = {}) {
        TProposedMapping proposed;
        proposed.LocalFieldName = QString::fromLatin1(local);
        // The remote name is the local one in lower case: DATE_NAISSANCE gives date_naissance.
        proposed.MySQLFieldName = proposed.LocalFieldName.toLower();
        proposed.LocalType = QString::fromLatin1(type);
        // A column with a reason for not being proposed gets type 0, whatever code was passed, as
        // PHOTO does here.
        proposed.FieldType = notProposed.isEmpty() ? code : 0;
        proposed.NotProposed = notProposed;
        // The whole name is compared, so ID is required but ID_CLIENT is not.
        proposed.Required = proposed.LocalFieldName == QStringLiteral("ID");
        return proposed;
    };
    QList<TPracticeSetup::TTableProposal> proposals;
    proposals.append(
        {QStringLiteral("clients"),
         {mapping("ID", "INTEGER", 2), mapping("NOM", "VARCHAR(60)", 1), mapping("PRENOM", "VARCHAR(40)", 1),
          mapping("VILLE", "VARCHAR(40)", 1), mapping("ACTIF", "CHAR(1)", 3), mapping("SOLDE", "NUMERIC(9,2)", 4),
          mapping("DATE_CREATION", "TIMESTAMP", 5),
          mapping("PHOTO", "BLOB", 0,
                  QStringLiteral("BLOB binaire : le programme n'envoie que du texte, des nombres et des "
                                 "dates"))},
         {}});
    proposals.append(
        {QStringLiteral("animaux"),
         {mapping("ID", "INTEGER", 2), mapping("ID_CLIENT", "INTEGER", 2), mapping("NOM", "VARCHAR(40)", 1),
          mapping("ESPECE", "VARCHAR(30)", 1), mapping("DATE_NAISSANCE", "DATE", 5)},
         {}});
    TFPropositionCorrespondances proposal(proposals);
    proposal.show();
    // Unticked through the item itself, as a click would do, and before the grab so that the
    // picture shows it. The box is in column 0.
    proposal.ColumnItem(QStringLiteral("clients"), QStringLiteral("VILLE"))->setCheckState(0, Qt::Unchecked);
    const bool proposed = proposal.grab().save(out + QStringLiteral("mappings-proposal.png"));
    proposal.hide();

    TFMain window(context, history, appFolder);
    window.show();
    // Outcome is left at its default for the first picture, the one of a window up to date.
    TSyncEnd end;
    end.Operation = TSyncOperation::Cycle;
    end.At = TDateTime::Encode(2027, 1, 4, 14, 32, 10);
    end.RowsSent = 12;
    window.OperationEnded(end);
    // Cuts a strip over the full width, from 60 to 160 pixels below the top, where the status line
    // stands. The numbers are tied to the layout of the window: if the line moves, both grabs must
    // follow it.
    const QPixmap upToDate = window.grab(QRect(0, 60, window.width(), 100));
    // The same end is used again, with its time and row count, so the two strips differ only by
    // the outcome and its cause.
    end.Outcome = TSyncOutcome::Failed;
    end.Why.Kind = TSyncCause::TKind::MySQLUnreachable;
    window.OperationEnded(end);
    const QPixmap failing = window.grab(QRect(0, 60, window.width(), 100));
    const bool status = Above(upToDate, failing).save(out + QStringLiteral("status-line.png"));
    return setup && proposed && status ? 0 : 1;
}
