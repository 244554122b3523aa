#pragma once

#include "core/u_objet_TContext.h"
#include "ui/CompSuperForm.h"

#include <QSize>
#include <memory>

class ISyncView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TGradientButton;
class THistory;

// The settings dialog opened by "Paramétrage": the access to the MySQL database, where the CliniNova
// database lies, the synchronisation frequency and the automatic start, plus the end of the last
// synchronised window, which "Mémoriser cette date/heure" stores on its own.
//
// Use: create it, call InitDialog, and show it with ShowModal only when that returns true. Ok copies
// the controls into the settings and writes config.ini at once; Annuler, Escape and the close box end
// with the result Cancel and change nothing (a date already stored stays stored). When config.ini could
// not be read at start-up, a notice says that the settings cannot be saved, and Ok says so again and
// leaves the file alone.
//
// An address of the other computer that is not a plain IPv4 address (a name, a port after "/", an IPv6
// address) is shown in one box, edIPAddress, in place of the four, and Ok writes it back as it was unless
// the user changed it.
//
// Beside the settings, at the right in a window of its own (SetupWindow), what a practice is set up with: the
// encryption of the MySQL session (SslMode, with one sentence for the mode chosen; SslCa, with a file chooser;
// Compression), "Proposer les correspondances" and "Créer les tables manquantes dans MySQL"; and a "Tester" beside each
// database, whose outcome shows under them. These work with the values the boxes hold, saved or not; the proposal
// writes the mappings a user confirmed into config.ini at once, and the lines of all of them go to the
// log given (the main window's).
class TFParametresDatabase : public TSuperForm
{
    Q_OBJECT

public:
    // The settings, the history and the log must outlive the dialog; without a log the lines go nowhere.
    TFParametresDatabase(TContext &context, THistory &history, QWidget *owner = nullptr, ISyncView *log = nullptr);

    // Fills every control from the settings and the history, refreshes and focuses edHost. Always true.
    bool InitDialog();
    // Copies the controls into the settings; nothing is written to disk here.
    void ControlsToContext();
    // The same into other settings, for trying the values before they are saved.
    void ControlsTo(TContext &settings) const;

    void btnOkClick();
    void btnSaveDateSynchroClick();
    void btnSslCaClick();
    void btnProposerCorrespondancesClick();
    void btnCreerTablesClick();
    // The connection tests: their sentences under the set-up, the window answering meanwhile.
    void btnTesterMySQLClick();
    void btnTesterCliniNovaClick();
    // For the tests: the bounds of a test, MySQL's connection (7 s) and a Firebird server's call (60 s).
    void SetTestTimeoutSeconds(int remote, int local)
    {
        FTestTimeoutSeconds = remote;
        FLocalTestTimeoutSeconds = local;
    }
    // Whether an action of the dialog is under way: its buttons and closing wait for its end.
    bool Busy() const { return FBusy; }

    // What each encryption mode and each compression does, in one sentence for the user.
    static QString SslModeSentence(const QString &mode);
    static QString CompressionSentence(TContext::TCompression compression);
    // The address boxes (or the one box of an address they cannot show) are enabled exactly while
    // RadioButtonIP is checked.
    void SuperFormRefreshControls(QObject *sender);

    static constexpr QSize ClientSize{806, 462};
    // The set-up stands at the right of the settings, in a window of its own that opens and closes with
    // them, so that the settings keep their size and places.
    static constexpr QSize SetupSize{376, 462};

    QWidget *Panel1;
    QWidget *pan;
    QWidget *Panel2;
    QWidget *Panel3;
    QLineEdit *edHost;
    QLineEdit *edPort;
    QLineEdit *edDatabaseName;
    QLineEdit *edLogin;
    QLineEdit *edPassword;
    QRadioButton *RadioButtonLocal;
    QRadioButton *RadioButtonIP;
    QLineEdit *edIP1;
    QLineEdit *edIP2;
    QLineEdit *edIP3;
    QLineEdit *edIP4;
    QLineEdit *edIPAddress;
    QLineEdit *edPathFileName;
    QCheckBox *cbSynchroAutoStart;
    QSpinBox *edFrequenceSynchroInMinutes;
    QLineEdit *edDay;
    QLineEdit *edMonth;
    QLineEdit *edYear;
    QLineEdit *edHour;
    QLineEdit *edMin;
    QLineEdit *edSec;
    TGradientButton *btnSaveDateSynchro;
    TGradientButton *btnOk;
    TGradientButton *btnCancel;
    QLabel *lbCannotSave;
    TGradientButton *btnTesterMySQL;
    TGradientButton *btnTesterCliniNova;
    QWidget *SetupWindow;
    QWidget *SetupPan;
    QWidget *Panel5;
    QComboBox *cbSslMode;
    QLabel *lbSslMode;
    QLineEdit *edSslCa;
    TGradientButton *btnSslCa;
    QComboBox *cbCompression;
    QLabel *lbCompression;
    TGradientButton *btnProposerCorrespondances;
    TGradientButton *btnCreerTables;
    QLabel *lbTestMySQL;
    QLabel *lbTestCliniNova;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    class TBusy;
    void CreateControls();
    void CreateSetupControls();
    // SetupWindow against the right edge of the dialog.
    void PlaceSetupWindow();
    void SetTabOrder();
    // The dialog's values over the settings, for an action that tries them.
    std::unique_ptr<TContext> TrialSettings() const;
    ISyncView &LogView() const;

    TContext &FContext;
    THistory &FHistory;
    ISyncView *FLog;
    // The address is shown in edIPAddress rather than in the four boxes.
    bool FAddressAsText = false;
    // SslMode as config.ini holds it, written back as it is unless another mode is chosen.
    QString FStoredSslMode;
    bool FBusy = false;
    int FTestTimeoutSeconds = 7;
    int FLocalTestTimeoutSeconds = 60;
};
