#pragma once

#include "ui/CompSuperForm.h"

#include <QSize>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TContext;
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
class TFParametresDatabase : public TSuperForm
{
    Q_OBJECT

public:
    // The settings and the history must outlive the dialog.
    TFParametresDatabase(TContext &context, THistory &history, QWidget *owner = nullptr);

    // Fills every control from the settings and the history, refreshes and focuses edHost. Always true.
    bool InitDialog();
    // Copies the controls into the settings; nothing is written to disk here.
    void ControlsToContext();

    void btnOkClick();
    void btnSaveDateSynchroClick();
    // The address boxes (or the one box of an address they cannot show) are enabled exactly while
    // RadioButtonIP is checked.
    void SuperFormRefreshControls(QObject *sender);

    static constexpr QSize ClientSize{806, 462};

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void SetTabOrder();

    TContext &FContext;
    THistory &FHistory;
    // The address is shown in edIPAddress rather than in the four boxes.
    bool FAddressAsText = false;
};
