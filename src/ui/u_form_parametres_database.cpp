/*
 * Builds and runs the settings dialog for the MySQL and CliniNova databases, the synchronisation
 * schedule and the last synchronisation time, with a second window beside it for encryption,
 * compression and installation. InitDialog copies FContext and FHistory into the controls;
 * ControlsTo carries the controls back, into FContext itself when Ok is pressed and into a
 * temporary TContext when a test or set-up button is. The constructor has to build the main panel
 * before the set-up controls, and both before the tab order. Actions that wait for a database hold
 * a TBusy, which disables the buttons and makes reject() do nothing. The date button and the
 * mappings button save at once, without waiting for Ok.
 */
#include "ui/u_form_parametres_database.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "db/u_db_remote.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_connection_tester.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_practice_setup.h"
#include "sync/u_sync_view.h"
#include "ui/u_common_dialogs.h"
#include "ui/u_common_ui.h"
#include "ui/u_common_window_title.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_form_proposition_correspondances.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <array>
#include <optional>

namespace {

const QColor LabelColour(54, 87, 131);
const QString BadDateMessage = QStringLiteral("Date/heure mal saisie");
const QString CannotSaveNotice = QStringLiteral("config.ini n'a pas pu être lu au démarrage : ces paramètres ne "
                                                "peuvent pas être enregistrés.");

// The parent owns the panel and deletes it. A plain child QWidget lets its parent show through, so
// the colour appears only because autoFillBackground is turned on with the Window role.
QWidget *MakePanel(QWidget *parent, const QRect &place, const QColor &colour)
{
    auto *panel = new QWidget(parent);
    panel->setGeometry(place);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

// Labels take the width and height of their text, so that no caption is cut whatever face stands in
// for Tahoma.
QLabel *MakeLabel(QWidget *parent, QPoint place, const QString &text, int pixelSize = 13, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    // The font comes before the geometry: sizeHint() measures the text in the label's current
    // font, and a later change would leave the label with the wrong size.
    label->setFont(TahomaFont(pixelSize, bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LabelColour);
    label->setPalette(palette);
    label->setGeometry(QRect(place, label->sizeHint()));
    return label;
}

// A "/" or ":" centred in the gap between two date or time boxes.
void MakeSeparatorLabel(QWidget *parent, const QWidget *before, const QWidget *after, const QString &text)
{
    // Made at the origin first, because the label's width is known only once it exists.
    // QRect::right() is the last column inside the box, hence the + 1. Between edDay (x 210, width
    // 39) and edMonth (x 258) the gap starts at 249 and is 9 wide, so a label 5 wide lands at 249
    // + (9 - 5) / 2 = 251.
    QLabel *label = MakeLabel(parent, QPoint(), text);
    const int gapLeft = before->geometry().right() + 1;
    label->move(gapLeft + (after->x() - gapLeft - label->width()) / 2,
                before->y() + (before->height() - label->height()) / 2);
}

// The platform draws the radio and check marks wider than the places were laid out for; such a control
// grows to the width of its text rather than cutting it.
void WidenToText(QWidget *control)
{
    // Never narrows and leaves the height alone. It compares with the width already set, so it has
    // to be called after setGeometry.
    control->resize(qMax(control->width(), control->sizeHint().width()), control->height());
}

// The edit belongs to its parent; name must be a Latin-1 literal and is the member's own name at
// each call here.
QLineEdit *MakeEdit(QWidget *parent, const QRect &place, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    return edit;
}

TGradientButton *MakeButton(QWidget *parent, const QRect &place, const char *name, const QString &caption,
                            TColorScheme scheme, bool bold)
{
    auto *button = new TGradientButton(caption, scheme, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(TahomaFont(13, bold));
    return button;
}

// Four groups of digits joined by dots: what the four boxes show and write back as they are (no range
// test, as for a typed address). Anything else would be changed by them.
bool IsPlainIPv4(const QString &address)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"));
    return plain.match(address).hasMatch();
}

// Where the lines go when the dialog is given no log.
class TNoLog : public ISyncView
{
public:
    void AddToLog(const QString &) override {}
    void ShowState(TSyncState, qint32) override {}
    // With no view there is nobody to ask, so a question is answered no.
    bool AskConfirmation(TSyncQuestion) override { return false; }
    void ShowUnexpectedError(const QString &) override {}
};

// The order is part of the contract with TSslMode: InitDialog uses the number of the mode as the
// index in the list filled from this array. A new mode must be put at the position of its
// enumerator. InitDialog also uses the size of the array to tell these entries from an unknown one
// it added.
const QString SslModes[] = {QStringLiteral("DISABLED"), QStringLiteral("PREFERRED"), QStringLiteral("REQUIRED"),
                            QStringLiteral("VERIFY_CA"), QStringLiteral("VERIFY_IDENTITY")};

// A decimal integer, blanks around it ignored; hexadecimal forms and words are no number here.
std::optional<int> ReadDecimal(const QString &text)
{
    // The flag is needed because toInt also gives 0 on failure. " 42 " gives 42 and "0" gives 0,
    // while "", "0x10", "12a" and a number too large for int give nullopt. Callers choose the
    // fallback themselves; negative numbers pass.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

// While it lives, the dialog's buttons wait and it cannot be closed: an action runs the event loop while a
// server is waited for, and the values it works with must stay.
class TFParametresDatabase::TBusy
{
public:
    // FBusy is set before anything else, so reject() already refuses while the buttons are being
    // disabled.
    explicit TBusy(TFParametresDatabase &dialog) : FDialog(dialog)
    {
        FDialog.FBusy = true;
        for (QWidget *control : Controls())
            control->setEnabled(false);
        FDialog.setCursor(Qt::BusyCursor);
    }
    // Runs on every way out of the block, an exception included. All the buttons are enabled again
    // without regard to their former state, so two TBusy must not overlap on one dialog, and none
    // of these buttons may be kept disabled for another reason.
    ~TBusy()
    {
        for (QWidget *control : Controls())
            control->setEnabled(true);
        FDialog.unsetCursor();
        FDialog.FBusy = false;
    }
    // A copy would enable the buttons again when it died, while the original was still at work.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;

private:
    // The 8 has to follow the list: with fewer entries the array would be filled up with null
    // pointers, which both loops would then call. A new button that starts an action or closes the
    // dialog belongs here. The text boxes are not in it; an action is protected from typing by
    // working on the copy made by TrialSettings.
    std::array<QWidget *, 8> Controls() const
    {
        return {FDialog.btnOk,
                FDialog.btnCancel,
                FDialog.btnSaveDateSynchro,
                FDialog.btnTesterMySQL,
                FDialog.btnTesterCliniNova,
                FDialog.btnSslCa,
                FDialog.btnProposerCorrespondances,
                FDialog.btnCreerTables};
    }

    TFParametresDatabase &FDialog;
};

TFParametresDatabase::TFParametresDatabase(TContext &context, THistory &history, QWidget *owner, ISyncView *log)
    : TSuperForm(owner), FContext(context), FHistory(history), FLog(log)
{
    CreateControls();
    CreateSetupControls();
    SetTabOrder();
    OnRefreshControls = [this](QObject *sender) { SuperFormRefreshControls(sender); };
    // Changing the choice toggles both radio buttons, so the refresh runs twice. That does no
    // harm, since it only reads the state of RadioButtonIP and sets the boxes from it.
    for (QRadioButton *radio : {RadioButtonLocal, RadioButtonIP})
        connect(radio, &QRadioButton::toggled, this, [this, radio] { SuperFormRefreshControls(radio); });
    connect(btnSaveDateSynchro, &QPushButton::clicked, this, &TFParametresDatabase::btnSaveDateSynchroClick);
    connect(btnOk, &QPushButton::clicked, this, &TFParametresDatabase::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFParametresDatabase::reject);
    connect(btnSslCa, &QPushButton::clicked, this, &TFParametresDatabase::btnSslCaClick);
    connect(btnProposerCorrespondances, &QPushButton::clicked, this,
            &TFParametresDatabase::btnProposerCorrespondancesClick);
    connect(btnCreerTables, &QPushButton::clicked, this, &TFParametresDatabase::btnCreerTablesClick);
    connect(btnTesterMySQL, &QPushButton::clicked, this, &TFParametresDatabase::btnTesterMySQLClick);
    connect(btnTesterCliniNova, &QPushButton::clicked, this, &TFParametresDatabase::btnTesterCliniNovaClick);
    // Connected after the list has been filled, so adding the items did not touch the sentence; it
    // stays empty until InitDialog sets it. From then on a new choice changes the sentence at
    // once, but nothing is written to the settings before ControlsTo.
    connect(cbSslMode, &QComboBox::currentIndexChanged, this,
            [this] { lbSslMode->setText(SslModeSentence(cbSslMode->currentData().toString())); });
    connect(cbCompression, &QComboBox::currentIndexChanged, this, [this] {
        lbCompression->setText(CompressionSentence(TContext::TCompression(cbCompression->currentData().toInt())));
    });
}

void TFParametresDatabase::CreateControls()
{
    setObjectName(QStringLiteral("FParametresDatabase"));
    // A tool window: small title bar with only a close box, no title, fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    // The size is fixed before the panels are made: Panel1 covers rect(), and pan is cut out of
    // Panel1, so a later change of size would not reach them.
    setFixedSize(ClientSize);
    setFont(TahomaFont(13));

    // A black frame of 3 pixels around the light blue area that holds every control.
    Panel1 = MakePanel(this, rect(), Qt::black);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    pan = MakePanel(Panel1, Panel1->rect().adjusted(3, 3, -3, -3), QColor(199, 211, 231));
    pan->setObjectName(QStringLiteral("pan"));
    const QColor silver(192, 192, 192);
    // Two thin panels serve as dividing lines: the upright one parts the MySQL settings from the
    // CliniNova ones, the flat one parts both from the synchronisation settings below.
    Panel2 = MakePanel(pan, QRect(336, 14, 3, 213), silver);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel3 = MakePanel(pan, QRect(24, 244, 753, 3), silver);
    Panel3->setObjectName(QStringLiteral("Panel3"));

    MakeLabel(pan, {24, 16}, QStringLiteral("Base MySQL :"), 17, true);
    MakeLabel(pan, {24, 56}, QStringLiteral("Host :"));
    edHost = MakeEdit(pan, QRect(144, 53, 169, 24), "edHost");
    MakeLabel(pan, {24, 88}, QStringLiteral("Port :"));
    edPort = MakeEdit(pan, QRect(144, 85, 169, 24), "edPort");
    MakeLabel(pan, {24, 120}, QStringLiteral("Database name :"));
    edDatabaseName = MakeEdit(pan, QRect(144, 117, 169, 24), "edDatabaseName");
    MakeLabel(pan, {24, 168}, QStringLiteral("Login :"));
    edLogin = MakeEdit(pan, QRect(144, 165, 169, 24), "edLogin");
    MakeLabel(pan, {24, 200}, QStringLiteral("Password :"));
    edPassword = MakeEdit(pan, QRect(144, 197, 169, 24), "edPassword");
    // Every character shows as "#", also the one just typed; a password box refuses copy, cut and drag.
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 35; lineedit-password-mask-delay: 0; }"));

    MakeLabel(pan, {360, 16}, QStringLiteral("Base CliniNova :"), 17, true);
    // Both radio buttons share pan, which makes them one exclusive group.
    RadioButtonLocal = new QRadioButton(QStringLiteral("La base de données est sur cet ordinateur"), pan);
    RadioButtonLocal->setObjectName(QStringLiteral("RadioButtonLocal"));
    RadioButtonLocal->setGeometry(359, 56, 265, 17);
    RadioButtonIP =
        new QRadioButton(QStringLiteral("La base de données est sur un autre ordinateur dont l'adresse IP est :"), pan);
    RadioButtonIP->setObjectName(QStringLiteral("RadioButtonIP"));
    RadioButtonIP->setGeometry(359, 80, 421, 17);
    // Done after both geometries are set, as the laid-out width is the least the control keeps.
    WidenToText(RadioButtonLocal);
    WidenToText(RadioButtonIP);
    edIP1 = MakeEdit(pan, QRect(378, 103, 41, 24), "edIP1");
    edIP2 = MakeEdit(pan, QRect(426, 103, 41, 24), "edIP2");
    edIP3 = MakeEdit(pan, QRect(474, 103, 41, 24), "edIP3");
    edIP4 = MakeEdit(pan, QRect(522, 103, 41, 24), "edIP4");
    // Over the four boxes, for an address they cannot show.
    edIPAddress = MakeEdit(pan, QRect(378, 103, 185, 24), "edIPAddress");
    // It spans exactly the four boxes: from the left of edIP1 at 378 to the right of edIP4 at 522
    // + 41 = 563, which is 185 pixels. InitDialog shows either this box or the four, never both,
    // and records which in FAddressAsText.
    edIPAddress->hide();
    MakeLabel(pan, {360, 152}, QStringLiteral("La base de données se trouve dans le répertoire :"));
    edPathFileName = MakeEdit(pan, QRect(360, 168, 417, 24), "edPathFileName");

    cbSynchroAutoStart = new QCheckBox(QStringLiteral("Lancer la synchro au démarrage de cet outil"), pan);
    cbSynchroAutoStart->setObjectName(QStringLiteral("cbSynchroAutoStart"));
    cbSynchroAutoStart->setGeometry(24, 263, 281, 38);
    WidenToText(cbSynchroAutoStart);
    MakeLabel(pan, {25, 314}, QStringLiteral("Fréquence de synchronisation : toutes les"), 13, true);
    edFrequenceSynchroInMinutes = new QSpinBox(pan);
    edFrequenceSynchroInMinutes->setObjectName(QStringLiteral("edFrequenceSynchroInMinutes"));
    edFrequenceSynchroInMinutes->setGeometry(304, 311, 56, 26);
    // ControlsTo reads the limits back from the box, so this is the one place to change them.
    edFrequenceSynchroInMinutes->setRange(1, 10000);
    // Leaving the box with a value out of its limits brings it to the nearest limit.
    edFrequenceSynchroInMinutes->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    MakeLabel(pan, {366, 315}, QStringLiteral("minute(s)"), 13, true);

    MakeLabel(pan, {25, 352}, QStringLiteral("Dernière date de synchro :"), 13, true);
    // Plain text boxes that accept anything while typing; the six values are judged together when
    // btnSaveDateSynchro is clicked.
    edDay = MakeEdit(pan, QRect(210, 350, 39, 24), "edDay");
    edMonth = MakeEdit(pan, QRect(258, 350, 39, 24), "edMonth");
    edYear = MakeEdit(pan, QRect(306, 350, 63, 24), "edYear");
    edHour = MakeEdit(pan, QRect(386, 350, 31, 24), "edHour");
    edMin = MakeEdit(pan, QRect(426, 350, 31, 24), "edMin");
    edSec = MakeEdit(pan, QRect(466, 350, 31, 24), "edSec");
    // The separators read the geometry of the boxes on both sides, so they are made once those are
    // in place.
    MakeSeparatorLabel(pan, edDay, edMonth, QStringLiteral("/"));
    MakeSeparatorLabel(pan, edMonth, edYear, QStringLiteral("/"));
    MakeSeparatorLabel(pan, edHour, edMin, QStringLiteral(":"));
    MakeSeparatorLabel(pan, edMin, edSec, QStringLiteral(":"));
    btnSaveDateSynchro = MakeButton(pan, QRect(517, 350, 196, 24), "btnSaveDateSynchro",
                                    QStringLiteral("Mémoriser cette date/heure"), TColorScheme::csNeoSky, false);

    btnOk = MakeButton(pan, QRect(488, 408, 129, 33), "btnOk", QStringLiteral("Ok"), TColorScheme::csNeoGrass, true);
    // Enter presses this button when no other one takes it.
    btnOk->setDefault(true);
    btnCancel = MakeButton(pan, QRect(640, 408, 137, 33), "btnCancel", QStringLiteral("Annuler"),
                           TColorScheme::csNeoRose, true);

    // Shown only when config.ini could not be read at start-up, so that nobody types settings in vain.
    lbCannotSave = new QLabel(CannotSaveNotice, pan);
    lbCannotSave->setObjectName(QStringLiteral("lbCannotSave"));
    lbCannotSave->setFont(TahomaFont(13, true));
    QPalette warning = lbCannotSave->palette();
    warning.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lbCannotSave->setPalette(warning);
    lbCannotSave->setWordWrap(true);
    lbCannotSave->setGeometry(24, 400, 440, 48);
    lbCannotSave->hide();

    // The control that has the focus when the dialog appears.
    edHost->setFocus();
}

// Fills two places: the test buttons go on pan, next to the headings, and everything else into
// SetupWindow. That window is a child of the dialog, so it is deleted with it, yet Qt::Tool makes
// it a window of its own. It is given no close box, because showEvent and hideEvent make it come
// and go with the dialog.
void TFParametresDatabase::CreateSetupControls()
{
    // Beside the headings of the two databases.
    btnTesterMySQL = MakeButton(pan, QRect(216, 13, 97, 23), "btnTesterMySQL", QStringLiteral("Tester"),
                                TColorScheme::csNeoSky, true);
    btnTesterCliniNova = MakeButton(pan, QRect(680, 13, 97, 23), "btnTesterCliniNova", QStringLiteral("Tester"),
                                    TColorScheme::csNeoSky, true);

    const QColor silver(192, 192, 192);
    // The same frame as the settings'.
    SetupWindow = new QWidget(this, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetupWindow->setObjectName(QStringLiteral("SetupWindow"));
    SetupWindow->setWindowTitle(QStringLiteral("Installation"));
    SetupWindow->setFixedSize(SetupSize);
    SetupWindow->setFont(TahomaFont(13));
    QWidget *frame = MakePanel(SetupWindow, SetupWindow->rect(), Qt::black);
    SetupPan = MakePanel(frame, frame->rect().adjusted(3, 3, -3, -3), QColor(199, 211, 231));
    QWidget *const setup = SetupPan;
    // All rows share this left edge and width. Captions take the first 114 pixels, so the lists
    // start at 126 and end at 12 + 346 = 358.
    constexpr int left = 12;
    constexpr int width = 346;
    // For texts that change while the dialog is open. Unlike MakeLabel, which sizes a label to its
    // text once, this keeps a fixed rectangle and wraps inside it, so the rows below never move.
    const auto sentence = [setup](const QRect &place, const char *name) {
        auto *label = new QLabel(setup);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(TahomaFont(12));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, LabelColour);
        label->setPalette(palette);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(place);
        return label;
    };

    MakeLabel(setup, {left, 16}, QStringLiteral("Chiffrement MySQL :"), 17, true);
    MakeLabel(setup, {left, 56}, QStringLiteral("SslMode :"));
    cbSslMode = new QComboBox(setup);
    cbSslMode->setObjectName(QStringLiteral("cbSslMode"));
    cbSslMode->setGeometry(left + 114, 53, width - 114, 24);
    // The name is stored as data besides being the caption. The rest of the code reads
    // currentData(), so a caption could be reworded without changing what is saved.
    for (const QString &mode : SslModes)
        cbSslMode->addItem(mode, mode);
    lbSslMode = sentence(QRect(left, 81, width, 34), "lbSslMode");
    MakeLabel(setup, {left, 124}, QStringLiteral("SslCa :"));
    // Leaves room for the button in the same row: the box is 346 - 114 - 84 = 148 wide and ends at
    // 274, the button starts at 12 + 346 - 80 = 278, a gap of 4.
    edSslCa = MakeEdit(setup, QRect(left + 114, 121, width - 114 - 84, 24), "edSslCa");
    edSslCa->setPlaceholderText(QStringLiteral("autorités de l'ordinateur"));
    btnSslCa = MakeButton(setup, QRect(left + width - 80, 121, 80, 24), "btnSslCa", QStringLiteral("Parcourir…"),
                          TColorScheme::csNeoSky, false);
    MakeLabel(setup, {left, 156}, QStringLiteral("Compression :"));
    cbCompression = new QComboBox(setup);
    cbCompression->setObjectName(QStringLiteral("cbCompression"));
    cbCompression->setGeometry(left + 114, 153, width - 114, 24);
    // The data is the number of the enumerator, and InitDialog looks it up with findData. The
    // order of these entries is therefore free, unlike that of cbSslMode.
    cbCompression->addItem(QStringLiteral("auto"), int(TContext::TCompression::Auto));
    cbCompression->addItem(QStringLiteral("1 : toujours"), int(TContext::TCompression::On));
    cbCompression->addItem(QStringLiteral("0 : jamais"), int(TContext::TCompression::Off));
    lbCompression = sentence(QRect(left, 181, width, 34), "lbCompression");

    Panel5 = MakePanel(setup, QRect(left, 224, width, 3), silver);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    MakeLabel(setup, {left, 236}, QStringLiteral("Installation :"), 17, true);
    btnProposerCorrespondances =
        MakeButton(setup, QRect(left, 268, width, 26), "btnProposerCorrespondances",
                   QStringLiteral("Proposer les correspondances"), TColorScheme::csNeoGrass, true);
    btnCreerTables =
        MakeButton(setup, QRect(left, 300, width, 26), "btnCreerTables",
                   QStringLiteral("Créer les tables manquantes dans MySQL"), TColorScheme::csNeoGrass, true);
    lbTestMySQL = sentence(QRect(left, 336, width, 58), "lbTestMySQL");
    lbTestCliniNova = sentence(QRect(left, 396, width, 52), "lbTestCliniNova");
}

QString TFParametresDatabase::SslModeSentence(const QString &mode)
{
    // An unknown name is turned into -1, which matches no case, and so reaches the sentence after
    // the switch that quotes the name as it was given. There is no default, which lets a compiler
    // point out an enumerator left without a sentence.
    switch (SslModeFromName(mode).value_or(TSslMode(-1))) {
    case TSslMode::Disabled:
        return QStringLiteral("Jamais chiffrée : les fiches passent en clair sur Internet (le mot de passe, lui, "
                              "n'est jamais envoyé en clair).");
    case TSslMode::Preferred:
        return QStringLiteral("Chiffrée dès que le serveur le propose ; son certificat, sans autorité qui le vérifie, "
                              "est retenu à la première connexion.");
    case TSslMode::Required:
        return QStringLiteral("Toujours chiffrée ; le certificat du serveur, sans autorité qui le vérifie, est retenu "
                              "à la première connexion.");
    case TSslMode::VerifyCa:
        return QStringLiteral("Toujours chiffrée, avec un certificat signé par une autorité de confiance (SslCa, ou "
                              "celles de l'ordinateur).");
    case TSslMode::VerifyIdentity:
        return QStringLiteral("Toujours chiffrée, avec un certificat signé par une autorité de confiance et fait au "
                              "nom du serveur : le plus sûr.");
    }
    return QStringLiteral("« %1 » n'est pas un mode connu : la connexion MySQL est refusée tant qu'un mode de cette "
                          "liste n'est pas choisi.")
        .arg(mode);
}

QString TFParametresDatabase::CompressionSentence(TContext::TCompression compression)
{
    switch (compression) {
    case TContext::TCompression::On:
        return QStringLiteral("Compressée chaque fois que le serveur le permet : moins d'octets sur la ligne, un peu "
                              "plus de calcul.");
    case TContext::TCompression::Off:
        return QStringLiteral("Jamais compressée.");
    // Leaves the switch rather than returning inside it, so that a value outside the enumeration
    // also ends with a sentence.
    case TContext::TCompression::Auto:
        break;
    }
    return QStringLiteral("Compressée quand le serveur le permet, sauf s'il est sur cet ordinateur ou sur son réseau "
                          "local (conseillé).");
}

void TFParametresDatabase::SetTabOrder()
{
    // Tab passes over hidden and disabled widgets, so the four address boxes and edIPAddress can
    // all stand in the chain and only the ones in use are reached. The date boxes come after
    // Annuler.
    QWidget *const order[] = {edHost,
                              edPort,
                              edDatabaseName,
                              edLogin,
                              edPassword,
                              RadioButtonLocal,
                              RadioButtonIP,
                              edIP1,
                              edIP2,
                              edIP3,
                              edIP4,
                              edIPAddress,
                              edPathFileName,
                              cbSynchroAutoStart,
                              edFrequenceSynchroInMinutes,
                              btnSaveDateSynchro,
                              btnOk,
                              btnCancel,
                              edDay,
                              edMonth,
                              edYear,
                              edHour,
                              edMin,
                              edSec,
                              btnTesterMySQL,
                              btnTesterCliniNova};
    // Each call places one widget right after another, so the chain is built in pairs from the
    // front. Starting at 1 keeps i - 1 inside the array.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The set-up's window has its own.
    QWidget *const setup[] = {cbSslMode, edSslCa, btnSslCa, cbCompression, btnProposerCorrespondances, btnCreerTables};
    // setTabOrder works only between widgets of the same window, which is why the two lists cannot
    // be joined.
    for (std::size_t i = 1; i < std::size(setup); ++i)
        QWidget::setTabOrder(setup[i - 1], setup[i]);
}

// Loads every control from FContext and FHistory. It can run again on the same dialog: it chooses
// the address boxes afresh, drops an unknown mode added by an earlier run and clears the results
// of the last tests.
bool TFParametresDatabase::InitDialog()
{
    edHost->setText(FContext.Host);
    // Port 0 stands for "none" and shows as an empty box. ControlsTo turns an empty box back into
    // 0, so opening and saving leaves it as it was.
    edPort->setText(FContext.Port == 0 ? QString() : QString::number(FContext.Port));
    edDatabaseName->setText(FContext.DatabaseName);
    edLogin->setText(FContext.Login);
    edPassword->setText(FContext.Password);
    if (FContext.CliniNovaDatabaseIsLocal)
        RadioButtonLocal->setChecked(true);
    else
        RadioButtonIP->setChecked(true);

    // A name, a port or an IPv6 address would not survive the four boxes: one box shows it as it is.
    const QString &address = FContext.CliniNovaDatabaseIP;
    // An empty address counts as one for the four boxes, which then all stay blank.
    FAddressAsText = !address.isEmpty() && !IsPlainIPv4(address);
    for (QLineEdit *box : {edIP1, edIP2, edIP3, edIP4})
        box->setVisible(!FAddressAsText);
    edIPAddress->setVisible(FAddressAsText);
    edIPAddress->setText(FAddressAsText ? address : QString());
    // ControlsTo relies on this flag: the address is replaced only if the user has typed in the
    // box since this point.
    edIPAddress->setModified(false);

    // The first three boxes take the text up to the next "." each; a box finding no "." stays empty
    // and the fourth takes what is left.
    QString rest = FAddressAsText ? QString() : address;
    for (QLineEdit *box : {edIP1, edIP2, edIP3}) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            box->clear();
            continue;
        }
        box->setText(rest.left(dot));
        rest.remove(0, dot + 1);
    }
    edIP4->setText(rest);

    edPathFileName->setText(FContext.CliniNovaDatabasePathFileName);
    cbSynchroAutoStart->setChecked(FContext.SynchroAutoStart);
    edFrequenceSynchroInMinutes->setValue(FContext.FrequenceSynchroInMinutes); // brought into 1 to 10000

    // Shown without leading zeros and down to the second; anything finer is not visible here.
    const TDateTime last = FHistory.LastDateTimeSynchroFrom;
    edDay->setText(QString::number(last.Day()));
    edMonth->setText(QString::number(last.Month()));
    edYear->setText(QString::number(last.Year()));
    edHour->setText(QString::number(last.Hour()));
    edMin->setText(QString::number(last.Minute()));
    edSec->setText(QString::number(last.Second()));

    lbCannotSave->setVisible(FContext.LoadFailed());

    // A mode config.ini holds that the list does not know stays, as it is, until another is chosen.
    FStoredSslMode = FContext.SslMode;
    // Removes an unknown mode left by an earlier call, so that at most one such entry is ever in
    // the list.
    while (cbSslMode->count() > int(std::size(SslModes)))
        cbSslMode->removeItem(cbSslMode->count() - 1);
    const std::optional<TSslMode> mode = SslModeFromName(FStoredSslMode);
    if (!mode)
        cbSslMode->addItem(FStoredSslMode, FStoredSslMode);
    // A known mode is selected by its number, which is its position in SslModes. An unknown one
    // has just been added at the end: with five known modes, count() is 6 and the index is 5.
    cbSslMode->setCurrentIndex(mode ? int(*mode) : cbSslMode->count() - 1);
    // Set by hand as well, because the signal comes only when the index changes. If the stored
    // mode is already the selected entry, the label would otherwise stay empty or keep an old
    // sentence.
    lbSslMode->setText(SslModeSentence(cbSslMode->currentData().toString()));
    edSslCa->setText(FContext.SslCa);
    cbCompression->setCurrentIndex(cbCompression->findData(int(FContext.Compression)));
    lbCompression->setText(CompressionSentence(FContext.Compression));
    lbTestMySQL->clear();
    lbTestCliniNova->clear();

    RefreshControls();
    SafeSetFocus(edHost);
    return true;
}

// The sender is not used; the state follows from the radio buttons alone. All five boxes are set,
// hidden ones too, so the result does not depend on which kind of address is shown. edPathFileName
// stays usable in both cases.
void TFParametresDatabase::SuperFormRefreshControls(QObject *)
{
    const bool remote = RadioButtonIP->isChecked();
    for (QLineEdit *box : {edIP1, edIP2, edIP3, edIP4, edIPAddress})
        box->setEnabled(remote);
}

// The only place where the typed values reach the live settings; it is called by Ok alone.
void TFParametresDatabase::ControlsToContext()
{
    ControlsTo(FContext);
}

// Writes only the fields that have a control here and leaves the rest of settings alone, so a
// fresh TContext must be given the other values first, as TrialSettings does. Nothing is refused:
// a text that is no number gets a fallback.
void TFParametresDatabase::ControlsTo(TContext &settings) const
{
    settings.Host = edHost->text();
    settings.Port = ReadDecimal(edPort->text()).value_or(0);
    settings.DatabaseName = edDatabaseName->text();
    settings.Login = edLogin->text();
    settings.Password = edPassword->text();
    settings.CliniNovaDatabaseIsLocal = RadioButtonLocal->isChecked();

    // An address that was not edited is not assigned at all. The target must then already hold it:
    // FContext does, and a trial copy has it from AssignSettings.
    if (FAddressAsText) {
        // Written back as it was read unless it was edited; edited, without the blanks around it.
        if (edIPAddress->isModified())
            settings.CliniNovaDatabaseIP = edIPAddress->text().trimmed();
    } else {
        // No range test: each part is written back as the number typed, 0 when it is none.
        QStringList parts;
        for (const QLineEdit *box : {edIP1, edIP2, edIP3, edIP4})
            parts.append(QString::number(ReadDecimal(box->text()).value_or(0)));
        settings.CliniNovaDatabaseIP = parts.join(QLatin1Char('.'));
    }

    settings.CliniNovaDatabasePathFileName = edPathFileName->text().trimmed();
    settings.SynchroAutoStart = cbSynchroAutoStart->isChecked();
    // The text as typed, brought into the limits as the box itself does when it loses the focus.
    const QSpinBox *frequency = edFrequenceSynchroInMinutes;
    // An empty text falls back to the minimum, 1, and "0" is raised to 1.
    settings.FrequenceSynchroInMinutes = qBound(
        frequency->minimum(), ReadDecimal(frequency->text()).value_or(frequency->minimum()), frequency->maximum());

    const QString chosen = cbSslMode->currentData().toString();
    const std::optional<TSslMode> stored = SslModeFromName(FStoredSslMode);
    // A known mode is compared by its meaning, not its spelling, so the text from config.ini is
    // kept as long as the same mode stays selected. An unknown one can only be compared as text.
    // With an unknown "X" stored and still selected, "X" is written back; after REQUIRED is
    // picked, "REQUIRED" is written.
    const bool unchanged = stored ? SslModeFromName(chosen) == stored : chosen == FStoredSslMode;
    settings.SslMode = unchanged ? FStoredSslMode : chosen;
    settings.SslCa = edSslCa->text().trimmed();
    settings.Compression = TContext::TCompression(cbCompression->currentData().toInt());
}

// Ends the dialog with mrOk only when Save has returned without an exception. The controls are
// copied first because Save works on FContext, not on the dialog.
void TFParametresDatabase::btnOkClick()
{
    ControlsToContext();
    try {
        FContext.Save();
    } catch (const std::exception &error) {
        // The dialog stays open, so the user can try again or give up; the settings in memory already
        // hold what was typed.
        MessageDlg(QStringLiteral("Les paramètres n'ont pas pu être enregistrés.\n\n") + ErrorMessage(error),
                   TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    done(mrOk);
}

// Works apart from Ok: the new time takes effect and is saved at once, the dialog stays open, and
// pressing Annuler afterwards does not bring the old time back.
void TFParametresDatabase::btnSaveDateSynchroClick()
{
    std::optional<TDateTime> value;
    const auto hour = ReadDecimal(edHour->text());
    const auto minute = ReadDecimal(edMin->text());
    const auto second = ReadDecimal(edSec->text());
    const auto day = ReadDecimal(edDay->text());
    const auto month = ReadDecimal(edMonth->text());
    const auto year = ReadDecimal(edYear->text());
    // Tests that a number was read, not that it differs from 0, so midnight typed as 0, 0, 0 is
    // accepted. TryEncode then judges the six together, and a date it refuses ends in the same
    // message as a box that holds no number.
    if (hour && minute && second && day && month && year)
        value = TDateTime::TryEncode(*year, *month, *day, *hour, *minute, *second, 0);
    if (!value) {
        ShowMessagePerso(BadDateMessage);
        return;
    }
    FHistory.ResetTo(*value);
    try {
        FHistory.Save();
    } catch (const std::exception &error) {
        // The time is kept in memory all the same and acts from the next cycle; the file keeps the old one.
        MessageDlg(QStringLiteral("La date n'a pas pu être enregistrée dans history.ini : elle ne vaut que jusqu'à la "
                                  "fermeture de Tidewell.\n\n") +
                       ErrorMessage(error),
                   TMsgDlgType::mtError, mbOK, 0);
    }
}

// Gives the tests and set-up actions the values now in the dialog, without Ok and without touching
// FContext. The caller owns the copy, so typing in a box while a server is waited for does not
// change a running action.
std::unique_ptr<TContext> TFParametresDatabase::TrialSettings() const
{
    auto settings = std::make_unique<TContext>(FContext.AppFolder());
    // Must come before ControlsTo, which overrides only what the dialog shows; the other way
    // round, the saved settings would replace the typed ones.
    settings->AssignSettings(FContext);
    ControlsTo(*settings);
    return settings;
}

ISyncView &TFParametresDatabase::LogView() const
{
    // Holds no state, so one object can serve all dialogs, and the reference returned stays valid
    // after the call. FLog is only borrowed and must live as long as it is used.
    static TNoLog none;
    return FLog ? *FLog : none;
}

// Annuler is connected to this override, and QDialog sends Escape and the close box through
// reject() as well, so one test covers all three. Ok ends the dialog through done() instead, and
// is held back by being disabled.
void TFParametresDatabase::reject()
{
    // Closed in the middle of an action, the dialog would go with the values it works on.
    if (!FBusy)
        TSuperForm::reject();
}

void TFParametresDatabase::btnSslCaClick()
{
    const QString current = edSslCa->text().trimmed();
    // Opens where the present file is, "/certs/ca.pem" giving "/certs", or in the application's
    // folder when the box is empty.
    const QString folder = current.isEmpty() ? FContext.AppFolder() : QFileInfo(current).absolutePath();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Autorité de certification du serveur MySQL (SslCa)"), folder,
                                     QStringLiteral("Certificats (*.pem *.crt *.cer);;Tous les fichiers (*)"));
    // An empty name means the file dialog was cancelled, and the box keeps its text. A chosen file
    // is only put in the box; it is saved with Ok.
    if (!chosen.isEmpty())
        edSslCa->setText(QDir::toNativeSeparators(chosen));
}

void TFParametresDatabase::btnProposerCorrespondancesClick()
{
    // Declared outside the block so that the result outlives the connection. Two outcomes are kept
    // apart: no value means that the CliniNova database could not be read, an empty list that
    // there is nothing left to propose.
    std::optional<QList<TPracticeSetup::TTableProposal>> proposals;
    {
        // First in the block, so it is destroyed last: the set-up object, the log and the settings
        // are gone before the buttons work again. The block ends before the proposal window opens,
        // as only the reading needs the wait.
        const TBusy busy(*this);
        const std::unique_ptr<TContext> settings = TrialSettings();
        TSyncLog log(LogView());
        TPracticeSetup setup(*settings, log, FContext.AppFolder());
        proposals = setup.ProposeMappings();
    }
    if (!proposals) {
        ShowMessagePerso(QStringLiteral("La base CliniNova n'a pas pu être lue :#voir le journal."));
        return;
    }
    if (proposals->isEmpty()) {
        ShowMessagePerso(QStringLiteral("Chaque table a déjà ses correspondances#dans config.ini."));
        return;
    }
    TFPropositionCorrespondances proposal(*proposals, this);
    if (proposal.ShowModal() != mrOk)
        return;
    // The pointers refer to the tables of FContext, not to the trial copy, which no longer exists
    // here.
    QList<std::pair<TTableDef *, std::vector<TSynchroField>>> mappings;
    QStringList written;
    // Pairs each chosen name with the table of exactly that name; a name with no such table is
    // left out of both lists. For the log, a table T with 12 fields is noted as "T (12)".
    for (const auto &[name, fields] : proposal.Chosen())
        for (TTableDef *table : FContext.Tables)
            if (table->TableName == name) {
                mappings.append({table, fields});
                written.append(QStringLiteral("%1 (%2)").arg(name).arg(fields.size()));
            }
    if (mappings.isEmpty())
        return;
    try {
        // Saved through FContext straight away, so Annuler does not undo it. The log line below is
        // written only once this has succeeded.
        FContext.SaveMappings(mappings);
    } catch (const std::exception &error) {
        MessageDlg(QStringLiteral("Les correspondances n'ont pas pu être enregistrées.\n\n") + ErrorMessage(error),
                   TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    TSyncLog(LogView()).Add(QStringLiteral("Correspondances écrites dans config.ini : ") +
                            written.join(QStringLiteral(", ")));
}

void TFParametresDatabase::btnTesterMySQLClick()
{
    // Set before the wait, so that it can be seen while the test runs the event loop; the result
    // replaces it below.
    lbTestMySQL->setText(QStringLiteral("Test de la base MySQL en cours…"));
    QStringList sentences;
    {
        const TBusy busy(*this);
        // The test uses what is typed at this moment, saved or not, and leaves FContext as it was.
        const std::unique_ptr<TContext> settings = TrialSettings();
        sentences = RemoteTestSentences(TestRemoteConnection(*settings, FContext.AppFolder(), FTestTimeoutSeconds));
    }
    lbTestMySQL->setText(sentences.join(QLatin1Char(' ')));
}

// Same course as the MySQL test, with its own time limit and its own label, so the results of both
// tests can be read side by side.
void TFParametresDatabase::btnTesterCliniNovaClick()
{
    lbTestCliniNova->setText(QStringLiteral("Test de la base CliniNova en cours…"));
    QStringList sentences;
    {
        const TBusy busy(*this);
        const std::unique_ptr<TContext> settings = TrialSettings();
        sentences = LocalTestSentences(TestLocalConnection(*settings, FContext.AppFolder(), FLocalTestTimeoutSeconds));
    }
    lbTestCliniNova->setText(sentences.join(QLatin1Char(' ')));
}

void TFParametresDatabase::btnCreerTablesClick()
{
    // Filled inside the block and reported after it, when the buttons work again.
    TPracticeSetup::TCreation creation;
    {
        const TBusy busy(*this);
        const std::unique_ptr<TContext> settings = TrialSettings();
        TSyncLog log(LogView());
        TPracticeSetup setup(*settings, log, FContext.AppFolder());
        // The two functions put the question to the user, one for missing tables and one for
        // missing columns, and only btOui counts as yes. They run while busy and settings are
        // alive, so the dialog cannot be closed under the question.
        creation = setup.CreateRemoteTables(
            [this](const QStringList &tables) {
                // Both values are given to one arg() call, which replaces the two marks in a
                // single pass; with two calls, a "%2" inside the database name would be replaced
                // as well.
                return ShowEditMessage(QStringLiteral("Créer dans la base MySQL « %1 »#les tables manquantes :#%2 ?")
                                           .arg(edDatabaseName->text(), tables.join(QStringLiteral(", "))),
                                       2, btOui, btNon) == btOui;
            },
            [](const QStringList &columns) {
                return ShowEditMessage(QStringLiteral("Ajouter aux tables MySQL existantes#les colonnes qui leur "
                                                      "manquent :#%1 ?#Rien d'autre n'y est changé.")
                                           .arg(columns.join(QStringLiteral(", "))),
                                       2, btOui, btNon) == btOui;
            });
    }
    // Builds one line per fact. If some tables were created before a failure, both the tables and
    // the failure are told; the last sentence is used only when all was done and there was nothing
    // to list.
    QStringList told;
    if (!creation.Created.isEmpty())
        told.append(QStringLiteral("Tables créées : ") + creation.Created.join(QStringLiteral(", ")));
    if (!creation.Added.isEmpty())
        told.append(QStringLiteral("Colonnes ajoutées : ") + creation.Added.join(QStringLiteral(", ")));
    if (!creation.Done)
        told.append(QStringLiteral("Tout n'a pas pu être fait : voir le journal."));
    else if (told.isEmpty())
        told.append(QStringLiteral("Rien n'a été créé."));
    ShowMessagePerso(told.join(QLatin1Char('#')));
}

// The order matters: the dialog is centred first, and SetupWindow is placed from the position that
// results, just before it is shown, so it does not appear elsewhere and jump.
void TFParametresDatabase::showEvent(QShowEvent *event)
{
    CenterOnScreen(this);
    TSuperForm::showEvent(event);
    ShowTitleExactly(this);
    PlaceSetupWindow();
    SetupWindow->show();
}

void TFParametresDatabase::hideEvent(QHideEvent *event)
{
    // Being a window of its own, it does not disappear with the dialog's child controls and has to
    // be hidden here.
    SetupWindow->hide();
    TSuperForm::hideEvent(event);
}

// Keeps the second window at the dialog's side while the dialog is dragged.
void TFParametresDatabase::moveEvent(QMoveEvent *event)
{
    TSuperForm::moveEvent(event);
    PlaceSetupWindow();
}

void TFParametresDatabase::PlaceSetupWindow()
{
    // Uses the outer frame, title bar included, so the tops of both windows line up. topRight() is
    // the last column inside the frame, hence the 1: a frame at x 100 and 800 wide has its right
    // edge at 899, and SetupWindow starts at 900.
    SetupWindow->move(frameGeometry().topRight() + QPoint(1, 0));
}
