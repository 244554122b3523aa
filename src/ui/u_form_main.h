#pragma once

#include "support/u_datetime.h"
#include "support/u_objet_TJournal.h"
#include "sync/u_sync_status.h"
#include "sync/u_sync_view.h"
#include "ui/u_comp_InfoVersion.h"
#include "ui/u_comp_LogBox.h"
#include "ui/u_form_main_notifier.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class TContext;
class TGradientButton;
class THistory;
class TPiconeBarreTache;
class TSyncEngine;

// The one window of the program: two title lines and the version, the row of buttons that start and
// stop the work, and the log that every operation writes to. It shows the synchronisation engine,
// which it owns, and hides into the notification area.
//
// Controls sit at fixed places; the version label follows the right edge and the log follows all four
// edges when the window is resized.
class TFMain : public QWidget, public ISyncView
{
    Q_OBJECT

public:
    // The settings, the history and appFolder (ending with a separator) must outlive the window.
    // Construction ends with FormCreate, which reads config.ini and history.ini.
    TFMain(TContext &context, THistory &history, const QString &appFolder, QWidget *parent = nullptr);
    ~TFMain() override;

    // One line: the time as dd/mm/yyyy hh:nn:ss, " - ", then the message exactly as given; shown in the
    // log box and written to the journal.
    void AddToLog(const QString &message) override;
    void AddLinesToLog(const QStringList &messages) override;
    // Captions, colour schemes and enabling of the five buttons for the engine's state.
    void ShowState(TSyncState state, qint32 frequencyMinutes) override;
    // Asks in the own message dialog with "Oui" and "Non"; true for "Oui".
    bool AskConfirmation(TSyncQuestion question) override;
    // The start/stop button's caption at rest ("#" marks its line break).
    static QString GetCaptionStartStopSynchro(qint32 frequencyMinutes);
    // The platform's error box with the message.
    void ShowUnexpectedError(const QString &message) override;
    // The title and the notification area follow the work through the notifier.
    void ShowProgress(const TSyncProgress &progress) override;
    // Writes the journal's waiting lines; the title and the notification area go back to rest, or to the
    // failure state.
    void OperationEnded(const TSyncEnd &end) override;
    void ShowStalled(const std::optional<TDateTime> &since) override;

    TSyncEngine &Engine() { return *FEngine; }
    TJournal &Journal() { return FJournal; }
    const TSyncNotifier &Notifier() const { return FNotifier; }
    const TSyncStatus &Status() const { return FStatus; }
    // The notification-area icon while cycles fail.
    const QIcon &WarningIcon() const { return FWarningIcon; }

    static constexpr QSize OuterSize{811, 518};

    QLabel *Label2;
    QLabel *Label3;
    QLabel *lbVersion;
    TGradientButton *btnStartStopSynchro;
    QWidget *Panel1;
    TGradientButton *btnUploadAll;
    TGradientButton *btnClearDatabase;
    QWidget *Panel2;
    TGradientButton *btnConfig;
    TGradientButton *btnReduire;
    TLogBox *Log;
    // Under the buttons: whether the web site is up to date, what runs, or why it fails (TSyncStatus).
    QLabel *lbStatus;
    QMenu *PopupMenu;
    QAction *Effacercethistorique1;
    QAction *Verifierlabase1;
    QAction *Ouvrirlejournaldujour1;
    TInfoVersion InfoVersion;
    TPiconeBarreTache *PiconeBarreTache1;

    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void btnConfigClick();
    void btnReduireClick();
    void Effacercethistorique1Click();
    // Starts the verification of the MySQL tables at rest; stops the one running.
    void Verifierlabase1Click();
    // Today's journal file, in the desktop's viewer.
    void Ouvrirlejournaldujour1Click();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void PlaceOnScreen();
    // Runs one reading of a file at start-up and reports its failure without stopping the start.
    void LoadAtStart(const std::function<void()> &load);
    // The message with the time stamp of this second; stamp receives the second.
    QString Stamped(const QString &message, TDateTime &stamp);
    // The status line, and the tray's hint: the notifier's, then the status on a line of its own.
    void ShowStatus();
    // The time stamp that begins the lines shown now, and its second.
    const QString &Stamp(TDateTime &stamp);

    TContext &FContext;
    THistory &FHistory;
    QString FAppFolder;
    TJournal FJournal;
    TSyncNotifier FNotifier;
    TSyncStatus FStatus;
    // The table the status line last showed, so that a row costs no repaint.
    QString FStatusTable;
    QIcon FWarningIcon;
    std::unique_ptr<TSyncEngine> FEngine;
    bool FFirstActivate = true;
    TDateTime FLogStampSecond;
    QString FLogStamp;
    bool FPlaced = false;
    QMargins FPlacedFrame;
};
