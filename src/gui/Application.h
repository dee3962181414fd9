// The application object: the title that captions every dialog, messages, the
// error report, and the main window's life from its creation to the end.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;
class QWidget;

namespace vrtq
{

class Dialogs;
class EndRequests;
class TForm;

// Program file name without its folder and its last extension: "b.c.exe" -> "b.c".
QString ApplicationTitle(const QString& programPath);

// The error report's text: the message, a full stop unless it ends with one,
// an empty line, and the two lines that say what OK and Cancel do.
QString FormatErrorReport(const QString& message);

// Exit status after an error report at start answered with OK.
inline constexpr int kExitAfterStartError = 217;

class TApplication
{
public:
    TApplication(QString title, Dialogs& dialogs);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    ~TApplication();

    const QString& Title() const { return title_; }

    // Modal information message with one OK button; Windows-1252 text.
    void MessageBox(std::string_view cp1252Text);
    // The open-file dialog proposing `proposed`; the chosen name, or empty when cancelled.
    QString OpenFileName(QWidget* parent, const QString& proposed);

    // Runs a handler. An error escaping it is shown in the error report: OK goes on,
    // Cancel ends the program at once. No exception crosses the event loop.
    void Guard(const std::function<void()>& handler) noexcept;

    // Creates the main window (construction, then its creation handler), shows it and
    // runs the event loop. Returns the exit status.
    int Run(const std::function<std::unique_ptr<TForm>()>& createForm);

    // The main window, once its creation has completed.
    TForm* MainForm() const { return mainForm_; }
    bool Terminated() const { return terminated_; }
    // Sets the terminated flag; the event loop ends.
    void Terminate();

    // The system asks the program to end (`requests` says when): every open dialog closes
    // and no other opens; once the handler that runs has ended, the main window closes as
    // when the user closes it, and the event loop ends. An export under way finishes first.
    void EndOn(EndRequests& requests);
    void EndOnRequest();

private:
    // Marks a handler, or a dialog outside one, as running: the main window does not close
    // under it.
    class HandlerScope;

    void ReportError(const QString& message);
    void EndIfRequested();

    QString title_;
    Dialogs& dialogs_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::unique_ptr<QSocketNotifier> endNotifier_;
    int runningHandlers_ = 0;
    bool endRequested_ = false;
    bool ending_ = false;
};

// Builds a window and runs its creation handler, as creating a window through the
// application object does; an error destroys the half-built window and propagates.
template <class Form, class... Args>
std::unique_ptr<TForm> CreateForm(TApplication& application, Args&&... args)
{
    auto form = std::make_unique<Form>(application, std::forward<Args>(args)...);
    form->DoCreate();
    return form;
}

} // namespace vrtq
