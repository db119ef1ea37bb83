/*
 * Grabs a window, with or without a dialog painted over it, and saves the result as PNG. Both save
 * functions settle the event loop before grabbing and return what write reports; click settles
 * afterwards, so its effects are visible to the next grab.
 */
#include "render_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace render_pages {

// Handling events can post new ones, such as a layout request after a resize, hence several
// rounds; the fixed count bounds them.
void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool write(const QPixmap& picture, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool savePage(QWidget& window, const QDir& folder, const QString& name) {
    settle();
    return write(window.grab(), folder, name);
}

bool saveDialog(QWidget& window, QDialog* dialog, const QDir& folder, const QString& name) {
    settle();
    if (!dialog) {
        std::printf("FAILED %s: no dialog open\n", qPrintable(name));
        return false;
    }
    // The dialog keeps the size it opened with, as staff see it: fitting it to its contents
    // here would hide a dialog that opens too small.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 0x60));
    const QPixmap shown = dialog->grab();
    const QSize size = shown.deviceIndependentSize().toSize();
    // Centring needs logical sizes: at device pixel ratio 2 a 400-wide dialog grabs 800 pixels,
    // yet size gives 400, so in a 1000-wide window it starts at 300.
    painter.drawPixmap((window.width() - size.width()) / 2, (window.height() - size.height()) / 2, shown);
    painter.end();
    dialog->reject();
    settle();
    return write(picture, folder, name);
}

void click(QWidget* root, const QString& buttonName) {
    if (auto* button = root ? root->findChild<QAbstractButton*>(buttonName) : nullptr)
        button->click();
    settle();
}

} // namespace render_pages
