#include "gui/Application.h"

#include "gui/Dialogs.h"
#include "gui/Form.h"
#include "gui/QtText.h"

#include <QApplication>
#include <QFileInfo>

namespace vrtq
{

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString FormatErrorReport(const QString& message)
{
    QString text = message;
    if (!text.endsWith(u'.'))
        text += u'.';
    text += QStringLiteral("\n\nPress OK to ignore this error and go on, at the risk of corrupted data.\n"
                           "Press Cancel to end the program.");
    return text;
}

namespace
{

QString MessageOf(const std::exception& error)
{
    return NativeToQString(error.what());
}

} // namespace

TApplication::TApplication(QString title, Dialogs& dialogs)
    : title_(std::move(title))
    , dialogs_(dialogs)
{
    // The main window's close ends the program; dialogs shown before it exists must not.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::MessageBox(std::string_view cp1252Text)
{
    dialogs_.Information(mainForm_, title_, ToQString(cp1252Text));
}

void TApplication::ReportError(const QString& message)
{
    if (!dialogs_.ErrorReport(mainForm_, title_, FormatErrorReport(message)))
        Terminate();
}

void TApplication::Guard(const std::function<void()>& handler) noexcept
{
    try {
        try {
            handler();
        } catch (const std::exception& error) {
            ReportError(MessageOf(error));
        } catch (...) {
            ReportError(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // An error while reporting an error ends the program at once.
        Terminate();
    }
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

int TApplication::Run(const std::function<std::unique_ptr<TForm>()>& createForm)
{
    std::unique_ptr<TForm> form;
    try {
        form = createForm();
    } catch (...) {
        QString message = QStringLiteral("Unknown error");
        try {
            throw;
        } catch (const std::exception& error) {
            message = MessageOf(error);
        } catch (...) {
        }
        const bool ok = dialogs_.ErrorReport(nullptr, title_, FormatErrorReport(message));
        return ok ? kExitAfterStartError : 0;
    }
    // Closed while it was being created: the program ends as after a normal close.
    if (form->CloseRequested())
        return 0;

    mainForm_ = form.get();
    form->ShowMain();
    if (!terminated_)
        QApplication::exec();
    mainForm_ = nullptr;
    return 0;
}

} // namespace vrtq
