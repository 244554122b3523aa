// Saves two pictures for the documentation: the main window during a full upload, its title showing the
// percentage, and the notification area while cycles fail. Run it under a real X server (xvfb-run -a):
//   screenshot_progress <upload.png> <failure.png>
//
// A virtual X server has no window manager and no notification area, so both frames are drawn here: the
// title bar, with the window's own title and icon, above a grab of the window; and a panel with the
// program's own failure icon, its hint as a tooltip and its balloon message. What they show comes from
// the program (the window fed the calls the engine makes during an upload and at a failed cycle).

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "u_progress_samples.h"
#include "u_screenshot_folder.h"
#include "ui/u_comp_PiconeBarreTache.h"
#include "ui/u_form_main.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QFont UiFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The window grabbed, under a plain title bar that carries its title and icon.
QImage Framed(TFMain &window)
{
    const QPixmap client = window.screen()->grabWindow(window.winId());
    constexpr int bar = 30;
    constexpr int border = 1;
    QImage image(client.width() + 2 * border, client.height() + bar + border, QImage::Format_ARGB32);
    image.fill(QColor(60, 64, 72));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    window.windowIcon().paint(&painter, QRect(8, 5, 20, 20));
    painter.setPen(Qt::white);
    painter.setFont(UiFont(14, true));
    painter.drawText(QRect(36, 0, image.width() - 120, bar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.setPen(QPen(QColor(200, 200, 200), 1.5));
    const int x = image.width() - 22;
    painter.drawLine(QPointF(x - 6, 9), QPointF(x + 6, 21));
    painter.drawLine(QPointF(x + 6, 9), QPointF(x - 6, 21));
    painter.drawPixmap(border, bar, client);
    return image;
}

// A corner of a desktop panel: the clock, the program's icon, its tooltip and its balloon.
QImage NotificationArea(TFMain &window)
{
    TPiconeBarreTache &tray = *window.PiconeBarreTache1;
    QImage image(620, 300, QImage::Format_ARGB32);
    image.fill(QColor(238, 241, 245));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect panel(0, image.height() - 40, image.width(), 40);
    painter.fillRect(panel, QColor(45, 48, 56));
    const QRect iconPlace(image.width() - 120, panel.top() + 6, 28, 28);
    tray.Icone().paint(&painter, iconPlace);
    painter.setPen(Qt::white);
    painter.setFont(UiFont(14));
    painter.drawText(QRect(image.width() - 80, panel.top(), 72, 40), Qt::AlignCenter, QStringLiteral("14:05"));

    const auto box = [&painter](const QRect &place, const QColor &fill) {
        QPainterPath path;
        path.addRoundedRect(QRectF(place), 6, 6);
        painter.setPen(QPen(QColor(150, 150, 150), 1));
        painter.setBrush(fill);
        painter.drawPath(path);
    };

    // The balloon, as the desktop shows QSystemTrayIcon::showMessage, top right.
    const QRect balloon(image.width() - 400, 12, 388, 82);
    box(balloon, Qt::white);
    window.WarningIcon().paint(&painter, QRect(balloon.left() + 12, balloon.top() + 14, 32, 32));
    painter.setPen(Qt::black);
    painter.setFont(UiFont(14, true));
    painter.drawText(QRect(balloon.left() + 56, balloon.top() + 12, 320, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     TSyncNotifier::RestTitle);
    painter.setFont(UiFont(13));
    painter.drawText(QRect(balloon.left() + 56, balloon.top() + 38, 320, 34), Qt::AlignLeft | Qt::AlignTop,
                     tray.LastBalloon());

    // The hint, as a tooltip over the icon.
    painter.setFont(UiFont(13));
    const QRect text = painter.fontMetrics().boundingRect(QRect(0, 0, 560, 200), Qt::AlignLeft, tray.Hint());
    const QRect tip(iconPlace.right() - text.width() - 10, panel.top() - text.height() - 26, text.width() + 20,
                    text.height() + 16);
    box(tip, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawText(tip.adjusted(10, 8, -10, -8), Qt::AlignLeft, tray.Hint());
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        qCritical("usage: screenshot_progress <upload.png> <failure.png>");
        return 2;
    }
    const TScreenshotFolder folder;
    const QString &appFolder = folder.AppFolder;
    if (!folder.WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=5\r\n"))
        return 1;

    TContext context(appFolder);
    THistory history(appFolder);
    TFMain window(context, history, appFolder);
    // The notifier's clock: 40 seconds into the upload.
    quint32 ticks = 1000;
    TTickCountOverride tickCount([&ticks] { return ticks; });
    {
        TClockOverride clock([] { return TDateTime::Encode(2024, 3, 14, 9, 31, 12); });
        window.ShowState(TSyncState::FullUpload, 5);
        window.AddToLog(QString(42, QLatin1Char('=')));
        window.AddToLog(QStringLiteral("Ordre : Remonter toute la base CliniNova vers Internet"));
        window.AddToLog(QStringLiteral("doConnectDatabaseLocale: OK"));
        window.ShowProgress(UploadProgress(QString(), 0, -1, 0, 300000));
        window.AddToLog(QStringLiteral("doSynchro table \"poids\" -----------------------------------"));
        ticks += 40000;
        for (int id = 134981; id <= 135000; ++id)
            window.AddToLog(QStringLiteral("synchro poids ID=%1").arg(id));
        window.ShowProgress(UploadProgress(QStringLiteral("poids"), 135000, 200000, 135000, 300000));
    }
    window.show();
    QTimer::singleShot(600, [&] {
        const bool uploadSaved = Framed(window).save(QString::fromLocal8Bit(argv[1]));
        TSyncEnd end;
        end.Operation = TSyncOperation::Upload;
        window.OperationEnded(end);
        window.ShowState(TSyncState::Cycle, 5);
        end.Operation = TSyncOperation::Cycle;
        end.Outcome = TSyncOutcome::Failed;
        end.At = TDateTime::Encode(2024, 3, 14, 14, 5, 3);
        end.FirstError = QStringLiteral("doConnectToDatabaseDistante: error");
        window.OperationEnded(end);
        const bool failureSaved = NotificationArea(window).save(QString::fromLocal8Bit(argv[2]));
        QApplication::exit(uploadSaved && failureSaved ? 0 : 1);
    });
    return QApplication::exec();
}
