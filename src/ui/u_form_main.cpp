#include "ui/u_form_main.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_log_text.h"
#include "sync/u_sync_engine.h"
#include "ui/u_common_dialogs.h"
#include "ui/u_common_ui.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_comp_LogBox.h"
#include "ui/u_comp_PiconeBarreTache.h"
#include "ui/u_form_parametres_database.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWindow>
#include <array>
#include <optional>

namespace {

// The client size the places below were laid out for; the anchored controls keep their distances to
// the right and bottom edges of it.
constexpr int DesignClientWidth = 795;
constexpr int DesignClientHeight = 480;
// QRect::right() is left + width - 1, here 779, so the label's last pixel lies 16 short of the
// design width. resizeEvent keeps that distance.
constexpr QRect VersionPlace(653, 8, 127, 21);
// Leaves 8 pixels to the right (795 - 787) and 6 below (480 - 474) at the design size; resizeEvent
// derives the log's size from these differences.
constexpr QRect LogPlace(8, 152, 779, 322);

// Captions that ShowState puts back after another state has replaced them are named here, so that
// creation and the return to rest use the same text.
const QString CaptionUploadAll = QStringLiteral("Remonter toute la base#CliniNova vers Internet");
const QString CaptionClearDatabase = QStringLiteral("Vider la base#MySQL");
const QString CaptionVerifier = QStringLiteral("Vérifier la base MySQL");
const QString CaptionConfig = QStringLiteral("Paramétrage");
const QString CaptionReduire = QStringLiteral("Réduire");

QWidget *MakeSeparator(QWidget *parent, const QRect &place)
{
    auto *panel = new QWidget(parent);
    panel->setGeometry(place);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    panel->setPalette(palette);
    // A plain child widget does not paint its own background; without this the grey set in the
    // palette would not show.
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *MakeTitle(QWidget *parent, const QRect &place, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(TahomaFont(17, true));
    return label;
}

// Labels take the width of their text, so that no caption is cut whatever face stands in for Tahoma; a
// right-justified one keeps its right edge.
void AutoSize(QLabel *label)
{
    // Read before the resize, which moves the right edge. With x 653 and width 127 this is 779; a
    // text 100 wide then goes to x 680 and still ends at 779.
    const int right = label->geometry().right();
    label->resize(label->sizeHint().width(), label->height());
    if (label->alignment() & Qt::AlignRight)
        label->move(right + 1 - label->width(), label->y());
}

TGradientButton *MakeButton(QWidget *parent, const QRect &place, const QString &caption, TColorScheme scheme,
                            const QFont &font)
{
    auto *button = new TGradientButton(caption, scheme, parent);
    button->setGeometry(place);
    button->setFont(font);
    return button;
}

// What one button shows in one state: a button left disabled keeps its caption and scheme.
struct TButtonLook
{
    // False by default, so a default-made look means "disabled, nothing else changed".
    bool Enabled = false;
    // Empty means that the button keeps the caption it has; the same holds for Scheme.
    std::optional<QString> Caption;
    std::optional<TColorScheme> Scheme;
};

// The looks of btnStartStopSynchro, btnUploadAll, btnClearDatabase, btnConfig and btnReduire: the table
// of the window's states.
std::array<TButtonLook, 5> ButtonLooks(TSyncState state, const QString &restCaption)
{
    const TButtonLook disabled;
    const TButtonLook reduire{true, std::nullopt, std::nullopt}; // never disabled, so the window can hide
    // Rose marks the button that interrupts the operation now running.
    const auto rose = TColorScheme::csNeoRose;
    // Each row follows the order of the button array in ShowState; a row in another order would
    // put captions on the wrong buttons.
    switch (state) {
    case TSyncState::Idle:
        // Gives every button its caption and scheme again, because the working states overwrite
        // those of the first two and leave the others as they find them.
        return {{{true, restCaption, TColorScheme::csNeoGrass},
                 {true, CaptionUploadAll, TColorScheme::csNeoGrass},
                 {true, CaptionClearDatabase, TColorScheme::csNeoDesert},
                 {true, CaptionConfig, TColorScheme::csNeoSky},
                 {true, CaptionReduire, TColorScheme::csNeoSun}}};
    // A verification looks as a cycle does: the click stops it, and periodic synchronisation when it is on.
    case TSyncState::Cycle:
    case TSyncState::Verification:
        return {{{true, QStringLiteral("Interrompre#la synchro"), rose}, disabled, disabled, disabled, reduire}};
    case TSyncState::StopPending:
        // Disabled but still captioned: the button tells the user that the stop was taken into
        // account and cannot be clicked again.
        return {{{false, QStringLiteral("Arrêt synchro#en cours"), rose}, disabled, disabled, disabled, reduire}};
    // A further click while the upload unwinds does nothing, so the button stays as it was.
    case TSyncState::FullUpload:
    case TSyncState::InterruptionRequested:
        return {{disabled,
                 {true, QStringLiteral("Interrompre la remontée#de toutes les fiches"), rose},
                 disabled,
                 disabled,
                 reduire}};
    // Leaves the switch for the common row below: everything disabled except btnReduire, with
    // captions and schemes unchanged.
    case TSyncState::Clearing:
        break;
    }
    return {{disabled, disabled, disabled, disabled, reduire}};
}

// The program's icon with a warning sign over its lower right corner.
QIcon WarningForm(const QIcon &icon)
{
    QIcon result;
    // One drawing per size rather than one scaled picture, so that the sign keeps readable strokes
    // at the small sizes.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        icon.paint(&painter, QRect(0, 0, size, size));
        // The sign covers 64 % of the side: at size 32 it is 20.48 wide and starts at 11.52,
        // leaving the upper left of the icon visible.
        const qreal side = size * 0.64;
        const QRectF box(size - side, size - side, side, side);
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        // The white outline separates the sign from the icon beneath. Its width has a floor of 1
        // pixel: size 16 would give 0.67, while 48 gives 2.
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 24.0)));
        painter.setBrush(QColor(215, 40, 25));
        painter.drawPath(triangle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Width of the exclamation mark's bar and dot, at least 1.5 pixels. At size 16 the formula
        // gives about 1.33, so the floor applies; at 64 it gives about 5.3.
        const qreal stroke = qMax(1.5, side * 0.13);
        painter.drawRect(QRectF(box.center().x() - stroke / 2, box.top() + side * 0.34, stroke, side * 0.34));
        painter.drawEllipse(QRectF(box.center().x() - stroke / 2, box.top() + side * 0.74, stroke, stroke));
        // Ends the painting before the pixmap is handed to the icon, since a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

TFMain::TFMain(TContext &context, THistory &history, const QString &appFolder, QWidget *parent)
    : QWidget(parent), FContext(context), FHistory(history), FAppFolder(appFolder), FJournal(appFolder)
{
    CreateControls();
    FormCreate();
}

TFMain::~TFMain()
{
    // The engine holds a reference to this window as its view, so it must go before the members
    // and child controls do.
    FormDestroy();
    // The component hooks into this window; it lets go while the window is still whole.
    delete PiconeBarreTache1;
}

void TFMain::CreateControls()
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(FNotifier.Title());
    setWindowIcon(QIcon(QStringLiteral(":/tidewell/tidewell.png")));
    FWarningIcon = WarningForm(windowIcon());
    setFont(TahomaFont(13, false));
    resize(OuterSize);

    Label2 =
        MakeTitle(this, QRect(12, 8, 467, 21), QStringLiteral("Synchronisation de la base de données de CliniNova"));
    Label3 = MakeTitle(this, QRect(12, 32, 364, 21), QStringLiteral("avec une base de données MySQL distante"));
    lbVersion = MakeTitle(this, VersionPlace, QStringLiteral("version"));
    lbVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette purple = lbVersion->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    lbVersion->setPalette(purple);
    for (QLabel *label : {Label2, Label3})
        AutoSize(label);

    const QFont bold17 = TahomaFont(17, true);
    btnStartStopSynchro = MakeButton(this, QRect(12, 72, 222, 65), QString(), TColorScheme::csNeoGrass, bold17);
    Panel1 = MakeSeparator(this, QRect(254, 67, 3, 75));
    btnUploadAll = MakeButton(this, QRect(276, 72, 249, 65), CaptionUploadAll, TColorScheme::csNeoGrass, bold17);
    btnClearDatabase = MakeButton(this, QRect(534, 72, 83, 65), CaptionClearDatabase, TColorScheme::csNeoDesert,
                                  TahomaFont(13, false));
    Panel2 = MakeSeparator(this, QRect(634, 67, 3, 75));
    btnConfig = MakeButton(this, QRect(654, 72, 129, 22), CaptionConfig, TColorScheme::csNeoSky, bold17);
    btnReduire = MakeButton(this, QRect(654, 96, 129, 41), CaptionReduire, TColorScheme::csNeoSun, bold17);

    Log = new TLogBox(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setGeometry(LogPlace);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setGeometry(12, 138, LogPlace.right() - 12, 14);
    lbStatus->setFont(TahomaFont(11));
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(11);
    courier.setStyleHint(QFont::TypeWriter);
    Log->setFont(courier);
    Log->setReadOnly(true);
    Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Effacercethistorique1 = PopupMenu->addAction(QStringLiteral("Effacer cet historique"));
    Effacercethistorique1->setObjectName(QStringLiteral("Effacercethistorique1"));
    Log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(Log->viewport()->mapToGlobal(at)); });
    connect(Effacercethistorique1, &QAction::triggered, this, &TFMain::Effacercethistorique1Click);
    Verifierlabase1 = PopupMenu->addAction(CaptionVerifier);
    Verifierlabase1->setObjectName(QStringLiteral("Verifierlabase1"));
    connect(Verifierlabase1, &QAction::triggered, this, &TFMain::Verifierlabase1Click);
    Ouvrirlejournaldujour1 = PopupMenu->addAction(QStringLiteral("Ouvrir le journal du jour"));
    Ouvrirlejournaldujour1->setObjectName(QStringLiteral("Ouvrirlejournaldujour1"));
    connect(Ouvrirlejournaldujour1, &QAction::triggered, this, &TFMain::Ouvrirlejournaldujour1Click);

    const std::pair<QWidget *, const char *> names[] = {
        {Label2, "Label2"},
        {Label3, "Label3"},
        {lbVersion, "lbVersion"},
        {btnStartStopSynchro, "btnStartStopSynchro"},
        {Panel1, "Panel1"},
        {btnUploadAll, "btnUploadAll"},
        {btnClearDatabase, "btnClearDatabase"},
        {Panel2, "Panel2"},
        {btnConfig, "btnConfig"},
        {btnReduire, "btnReduire"},
    };
    for (const auto &[control, name] : names)
        control->setObjectName(QString::fromLatin1(name));

    PiconeBarreTache1 = new TPiconeBarreTache(this);
    PiconeBarreTache1->setObjectName(QStringLiteral("PiconeBarreTache1"));
    PiconeBarreTache1->SetIcone(windowIcon());
    ShowStatus();
    PiconeBarreTache1->OuvreSiDblClick = true;
    PiconeBarreTache1->Loaded();
    connect(&FNotifier, &TSyncNotifier::TitleChanged, this, &QWidget::setWindowTitle);
    connect(&FNotifier, &TSyncNotifier::HintChanged, this, &TFMain::ShowStatus);
    connect(&FNotifier, &TSyncNotifier::FailingChanged, PiconeBarreTache1,
            [this](bool failing) { PiconeBarreTache1->SetIcone(failing ? FWarningIcon : windowIcon()); });
    connect(&FNotifier, &TSyncNotifier::FailureRunBegan, PiconeBarreTache1, [this] {
        PiconeBarreTache1->ShowBalloon(TSyncNotifier::RestTitle,
                                       QStringLiteral("La synchronisation a échoué : voir le journal"));
    });
    connect(&FNotifier, &TSyncNotifier::StallBegan, PiconeBarreTache1,
            [this](const QString &line) { PiconeBarreTache1->ShowBalloon(TSyncNotifier::RestTitle, line); });

    connect(btnConfig, &QPushButton::clicked, this, &TFMain::btnConfigClick);
    connect(btnReduire, &QPushButton::clicked, this, &TFMain::btnReduireClick);
}

void TFMain::FormCreate()
{
    lbVersion->setText(QStringLiteral("version ") + InfoVersion.GetVersionText());
    AutoSize(lbVersion);
    FEngine = std::make_unique<TSyncEngine>(FContext, FHistory, FAppFolder, *this);
    FFirstActivate = true;
    connect(btnStartStopSynchro, &QPushButton::clicked, FEngine.get(), &TSyncEngine::btnStartStopSynchroClick);
    connect(btnUploadAll, &QPushButton::clicked, FEngine.get(), &TSyncEngine::btnUploadAllClick);
    connect(btnClearDatabase, &QPushButton::clicked, FEngine.get(), &TSyncEngine::btnClearDatabaseClick);
    // Each file on its own: settings that cannot be read leave the history to load all the same, and
    // the resting state shows either way.
    LoadAtStart([this] { FContext.Load(); });
    LoadAtStart([this] { FHistory.Load(); });
    if (FHistory.LastDateTimeSynchroFrom.Ticks() != TDateTime().Ticks())
        FStatus.SetLastSynchronised(FHistory.LastDateTimeSynchroFrom);
    FEngine->ShowRestingState();
    // Its own trouble goes to the window and the notification area; once it writes again, the line that
    // says so goes to the journal too.
    FJournal.OnError = [this](const QString &message) {
        TDateTime stamp;
        Log->AppendLine(Stamped(message, stamp));
        FNotifier.JournalFailure(message);
    };
    FJournal.OnRecovered = [this](const QString &message) {
        FNotifier.JournalFailure(QString());
        AddToLog(message);
    };
    FJournal.Open(FContext.JoursJournal);
    Ouvrirlejournaldujour1->setEnabled(FJournal.Enabled());
    if (!FContext.KeyFileNotice.isEmpty())
        AddToLog(FContext.KeyFileNotice);
    for (const QString &password : FContext.UnreadablePasswords)
        AddToLog(QStringLiteral("Le mot de passe %1 enregistré n'a pas pu être relu : "
                                "saisissez-le de nouveau dans Paramétrage.")
                     .arg(password));
    for (const QString &notice : FContext.ConfigNotices)
        AddToLog(notice);
    if (!FContext.DamageNotice.isEmpty())
        AddToLog(FContext.DamageNotice);
    for (const TContext::TFieldCountCut &cut : FContext.FieldCountCuts)
        AddToLog(QStringLiteral("%1 : FieldCount=%2 dépasse toute table réelle ; %3 correspondance(s) lue(s), "
                                "jusqu'au plus grand numéro présent.")
                     .arg(cut.SectionName)
                     .arg(cut.Stored)
                     .arg(cut.Kept));
}

void TFMain::LoadAtStart(const std::function<void()> &load)
{
    // Nothing derived from std::exception leaves this method, which is what lets FormCreate go on
    // to the next file.
    try {
        load();
    } catch (const EEncodingError &error) {
        // Said once, here: the file is never written over afterwards.
        AddToLog(error.Message() + QStringLiteral(" : il est laissé tel quel et ne sera pas réécrit."));
    } catch (const std::exception &error) {
        // As an error in a creation handler goes: shown, and the window opens all the same.
        ShowUnexpectedError(ErrorMessage(error));
    }
}

void TFMain::FormActivate()
{
    // Activation recurs whenever the window regains the focus; only the first one may start the
    // synchronisation.
    if (!FFirstActivate)
        return;
    // Cleared before StartSynchro, so that an activation arriving while the start is still under
    // way returns at once and does not start a second one.
    FFirstActivate = false;
    if (FContext.SynchroAutoStart)
        FEngine->StartSynchro();
}

void TFMain::FormDestroy()
{
    // Before the flush, so that lines logged while the engine is being destroyed are still
    // written.
    FEngine.reset();
    FJournal.Flush();
}

void TFMain::btnConfigClick()
{
    // Owned by the window, freed on leaving whatever happens. Nothing is refreshed afterwards: the
    // start/stop caption keeps its number until the next stop of the synchronisation.
    const auto dialog = std::make_unique<TFParametresDatabase>(FContext, FHistory, this, this);
    if (dialog->InitDialog())
        dialog->ShowModal();
}

void TFMain::btnReduireClick()
{
    PiconeBarreTache1->HideApplication();
}

void TFMain::Effacercethistorique1Click()
{
    // Empties the box alone; the journal is not touched.
    Log->ClearLog();
}

const QString &TFMain::Stamp(TDateTime &stamp)
{
    // The time stamp changes once a second while a long operation logs thousands of lines.
    const TDateTime second = Now().WholeSeconds();
    if (second != FLogStampSecond || FLogStamp.isEmpty()) {
        FLogStampSecond = second;
        FLogStamp = FormatDateTimeFr(second) + QStringLiteral(" - ");
    }
    stamp = second;
    return FLogStamp;
}

QString TFMain::Stamped(const QString &message, TDateTime &stamp)
{
    // The window's own lines quote file names and notices: none of them may end the line.
    return Stamp(stamp) + LogLineText(message);
}

void TFMain::Verifierlabase1Click()
{
    FEngine->VerifyBaseMySQLClick();
}

void TFMain::Ouvrirlejournaldujour1Click()
{
    // Lines still waiting in memory must be in the file before the viewer reads it.
    FJournal.Flush();
    const QString fileName = FJournal.TodayFileName();
    if (!QFileInfo::exists(fileName) || !QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
        AddToLog(QStringLiteral("Impossible d'ouvrir le journal ") + fileName);
}

void TFMain::AddToLog(const QString &message)
{
    TDateTime stamp;
    const QString line = Stamped(message, stamp);
    // The box comes first, so that an error reported by the journal during the write appears below
    // the line it concerns.
    Log->AppendLine(line);
    FJournal.Write(stamp, line);
}

void TFMain::AddLinesToLog(const QStringList &messages)
{
    // Told together, shown with one time stamp: each line is made once, and the box and the journal take
    // them in one go.
    TDateTime stamp;
    const QString start = Stamp(stamp);
    QStringList lines;
    lines.reserve(messages.size());
    for (const QString &message : messages)
        lines.append(LogLineText(message));
    Log->AppendLines(start, lines);
    FJournal.Write(stamp, start, lines);
}

QString TFMain::GetCaptionStartStopSynchro(qint32 frequencyMinutes)
{
    // 1 gives "Synchroniser#toutes les minutes", without the number; 5 gives "Synchroniser#toutes
    // les 5 minutes".
    return QStringLiteral("Synchroniser#toutes les ") +
           (frequencyMinutes == 1 ? QStringLiteral("minutes")
                                  : QString::number(frequencyMinutes) + QStringLiteral(" minutes"));
}

void TFMain::ShowState(TSyncState state, qint32 frequencyMinutes)
{
    const std::array<TGradientButton *, 5> buttons = {btnStartStopSynchro, btnUploadAll, btnClearDatabase, btnConfig,
                                                      btnReduire};
    const std::array<TButtonLook, 5> looks = ButtonLooks(state, GetCaptionStartStopSynchro(frequencyMinutes));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (looks[i].Caption)
            buttons[i]->setText(*looks[i].Caption);
        if (looks[i].Scheme)
            buttons[i]->SetColorScheme(*looks[i].Scheme);
        buttons[i]->setEnabled(looks[i].Enabled);
    }
    // The menu's item starts a verification at rest only, and interrupts the one running.
    const bool verifying = state == TSyncState::Verification;
    Verifierlabase1->setText(verifying ? QStringLiteral("Interrompre la vérification") : CaptionVerifier);
    Verifierlabase1->setEnabled(verifying || state == TSyncState::Idle);
    FStatus.SetPeriodic(state == TSyncState::Cycle);
    ShowStatus();
}

bool TFMain::AskConfirmation(TSyncQuestion question)
{
    QString text;
    switch (question) {
    case TSyncQuestion::ClearRemoteTables:
        text = QStringLiteral("Confirmez-vous le souhait#de vider totalement#les tables MySQL ?");
        break;
    }
    // Any answer other than btOui counts as a refusal, so the tables are cleared only on an
    // explicit yes.
    return ShowEditMessage(text, 2, btOui, btNon) == btOui;
}

void TFMain::ShowUnexpectedError(const QString &message)
{
    MessageDlg(message, TMsgDlgType::mtError, mbOK, 0);
}

void TFMain::ShowProgress(const TSyncProgress &progress)
{
    FNotifier.Progress(progress);
    if (FStatusTable == progress.Table && !FStatusTable.isEmpty())
        return;
    FStatusTable = progress.Table;
    FStatus.Started(progress.Operation);
    FStatus.Progress(progress);
    ShowStatus();
}

void TFMain::OperationEnded(const TSyncEnd &end)
{
    FJournal.Flush();
    FStatusTable.clear();
    FStatus.Ended(end, end.Why, end.RowsSent);
    FNotifier.Ended(end);
    ShowStatus();
}

void TFMain::ShowStatus()
{
    const QString status = FStatus.Text();
    lbStatus->setText(status);
    PiconeBarreTache1->SetHint(FNotifier.Hint() + QLatin1Char('\n') + status);
}

void TFMain::ShowStalled(const std::optional<TDateTime> &since)
{
    FNotifier.Stalled(since);
}

// The outer size is the frame's; the frame is known only once the window exists, and with some
// window managers only once it has been framed, so this runs at the first showing and again at the
// first activation when the frame changed in between.
void TFMain::PlaceOnScreen()
{
    // The native window may not exist yet; the margins then count as zero.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // An unchanged frame leaves size and position alone, so the second call does not undo a move
    // made since the first.
    if (FPlaced && frame == FPlacedFrame)
        return;
    FPlaced = true;
    FPlacedFrame = frame;
    // With margins of 8 left, 8 right, 30 top and 8 bottom, 811 x 518 outside gives the design
    // client size of 795 x 480.
    resize(OuterSize.width() - frame.left() - frame.right(), OuterSize.height() - frame.top() - frame.bottom());
    CenterOnScreen(this, OuterSize);
}

bool TFMain::event(QEvent *event)
{
    // Done before the base class handles the event, so that the window already has its size and
    // place when the showing is processed.
    if (event->type() == QEvent::Show && !FPlaced)
        PlaceOnScreen();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        // Must precede FormActivate, which clears the flag. Later activations never move the
        // window, so the user's own placement stays.
        if (FFirstActivate)
            PlaceOnScreen();
        FormActivate();
    }
    return handled;
}

void TFMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At the design width of 795 this gives x = 780 - label width, so the text ends where
    // VersionPlace ends, whatever its length.
    lbVersion->move(width() - (DesignClientWidth - VersionPlace.right()) - lbVersion->width() + 1, VersionPlace.top());
    // The top left corner is fixed and the size follows: width - 16 and height - 158. A client
    // area of 1000 x 600 gives a log of 984 x 442.
    Log->setGeometry(LogPlace.left(), LogPlace.top(), width() - (DesignClientWidth - LogPlace.width()),
                     height() - (DesignClientHeight - LogPlace.height()));
}
