/*
 * Runs the window's life around its subclass's handlers. A close asks FormClose whether to go
 * ahead, and closing the main form ends the application. ShowMain places the window as its design
 * says, shows it and focuses the control the design names.
 */
#include "gui/Form.h"

#include "gui/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace vrtq
{

TForm::TForm(TApplication& application, QWidget* parent)
    : QWidget(parent)
    , application_(application)
{
}

void TForm::DoCreate()
{
    FormCreate();
}

void TForm::Close()
{
    close();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // caHide stands when the handler leaves the action unchanged; any answer but caNone grants the
    // close.
    TCloseAction action = TCloseAction::caHide;
    application_.Guard([&] { FormClose(action); });
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    closeRequested_ = true;
    if (application_.MainForm() == this)
        application_.Terminate();
}

void TForm::ApplyAutoSize()
{
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("AutoSize").toBool())
            continue;
        if (label->wordWrap())
            label->resize(label->width(), label->heightForWidth(label->width()));
        else
            label->resize(label->sizeHint());
    }
}

void TForm::ShowMain()
{
    if (property("Position").toString() == QLatin1String("poDesktopCenter")) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), size());
            // Centred on the primary screen's available area; with no primary screen, the window
            // keeps its position.
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    const QString active = property("ActiveControl").toString();
    if (!active.isEmpty()) {
        // A name that matches no child leaves the focus where Qt put it.
        if (auto* control = findChild<QWidget*>(active))
            control->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace vrtq
