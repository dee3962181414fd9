/*
 * Runs the Qt main window's life and turns errors escaping handlers into a modal OK/Cancel report.
 * Guard and the creation step in Run count running handlers through HandlerScope. An end request
 * from EndOn's socket notifier sets endRequested_ and closes open dialogs. The main window's close
 * then waits until that count drops to zero, when the scope's destructor calls EndIfRequested.
 * Terminate marks the program ended and asks the event loop to exit; Run checks that mark before
 * entering the loop.
 */
#include "gui/Application.h"

#include "gui/Dialogs.h"
#include "gui/Form.h"
#include "gui/QtText.h"

#include "platform/process/Process.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

namespace vrtq
{

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name that only starts with a dot whole: ".rc" stays ".rc".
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

class TApplication::HandlerScope
{
public:
    explicit HandlerScope(TApplication& application)
        : application_(application)
    {
        ++application_.runningHandlers_;
    }
    ~HandlerScope()
    {
        --application_.runningHandlers_;
        // Leaving the last running handler is where a deferred end request takes effect.
        application_.EndIfRequested();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    TApplication& application_;
};

TApplication::TApplication(QString title, Dialogs& dialogs)
    : title_(std::move(title))
    , dialogs_(dialogs)
{
    // The main window's close ends the program; dialogs shown before it exists must not.
    QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() = default;

void TApplication::MessageBox(std::string_view cp1252Text)
{
    // Once an end is requested no dialog opens, so the message is dropped.
    if (endRequested_)
        return;
    dialogs_.Information(mainForm_, title_, ToQString(cp1252Text));
}

QString TApplication::OpenFileName(QWidget* parent, const QString& proposed)
{
    if (endRequested_)
        return {};
    const HandlerScope choosing(*this);
    return dialogs_.OpenFileName(parent, proposed);
}

void TApplication::ReportError(const QString& message)
{
    // After an end request the program ends without showing the report; otherwise Cancel ends it.
    if (endRequested_ || !dialogs_.ErrorReport(mainForm_, title_, FormatErrorReport(message)))
        Terminate();
}

void TApplication::Guard(const std::function<void()>& handler) noexcept
{
    const HandlerScope running(*this);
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

void TApplication::EndOn(EndRequests& requests)
{
    const int descriptor = requests.Descriptor();
    if (descriptor < 0)
        return;
    endNotifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    // The lambda holds `requests` by reference, so that object must outlive this application's
    // notifier.
    QObject::connect(endNotifier_.get(), &QSocketNotifier::activated, endNotifier_.get(), [this, &requests] {
        if (requests.Take())
            EndOnRequest();
    });
}

void TApplication::EndOnRequest()
{
    endRequested_ = true;
    dialogs_.CloseAll();
    EndIfRequested();
}

void TApplication::EndIfRequested()
{
    // A handler still on the stack may use the connection that the close releases.
    if (!endRequested_ || runningHandlers_ > 0 || mainForm_ == nullptr || ending_)
        return;
    // Set before the close, so that reaching EndIfRequested again while the window closes does not
    // close it twice.
    ending_ = true;
    mainForm_->Close();
    Terminate();
}

int TApplication::Run(const std::function<std::unique_ptr<TForm>()>& createForm)
{
    std::unique_ptr<TForm> form;
    try {
        // Creation counts as a running handler: an end request during it is deferred until
        // mainForm_ is set below.
        const HandlerScope creating(*this);
        form = createForm();
    } catch (...) {
        QString message = QStringLiteral("Unknown error");
        try {
            // Rethrowing the current exception recovers its text when it is a std::exception.
            throw;
        } catch (const std::exception& error) {
            message = MessageOf(error);
        } catch (...) {
        }
        if (endRequested_)
            return 0;
        const bool ok = dialogs_.ErrorReport(nullptr, title_, FormatErrorReport(message));
        // OK after a failed start exits with kExitAfterStartError, Cancel with 0.
        return ok ? kExitAfterStartError : 0;
    }
    // Closed while it was being created: the program ends as after a normal close.
    if (form->CloseRequested())
        return 0;

    mainForm_ = form.get();
    if (endRequested_) {
        EndIfRequested(); // asked while the window was being created: it closes unseen
    } else {
        form->ShowMain();
        // An exit asked before exec does not stop a later exec, so a Terminate during ShowMain is
        // checked here.
        if (!terminated_)
            QApplication::exec();
    }
    // Cleared before `form` is destroyed on return, so MainForm never points at a freed window.
    mainForm_ = nullptr;
    return 0;
}

} // namespace vrtq
