// The application frame: title, error report, exit statuses, the main window's close.
#include "FakeDialogs.h"
#include "core/Error.h"
#include "gui/Application.h"
#include "gui/Form.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vrtq;
using vrtq::test::FakeDialogs;
using vrtq::test::ShownDialog;

namespace
{

// A window whose two handlers are given by the test.
class ProbeForm final : public TForm
{
public:
    // closeCount points at a counter the caller owns; it must outlive the form, since FormClose
    // writes through it.
    ProbeForm(TApplication& application, std::function<void(ProbeForm&)> onCreate, int* closeCount)
        : TForm(application)
        , onCreate_(std::move(onCreate))
        , closeCount_(closeCount)
    {
    }

protected:
    void FormCreate() override
    {
        if (onCreate_)
            onCreate_(*this);
    }
    void FormClose(TCloseAction& action) override
    {
        // Counts each run of the close handler; the tests compare this with the number of closes
        // they expect.
        ++*closeCount_;
        action = TCloseAction::caFree;
    }

private:
    std::function<void(ProbeForm&)> onCreate_;
    int* closeCount_;
};

// dialogs is declared before application because application is built with a reference to it, and
// members are initialised in declaration order.
struct Frame {
    FakeDialogs dialogs;
    // The tests expect this name as the title of every dialog the application shows.
    TApplication application { QStringLiteral("b.c"), dialogs };
    int closeCount = 0;

    // An empty whileRunning posts nothing; otherwise it runs once the event loop has started,
    // after FormCreate has returned.
    int Run(std::function<void(ProbeForm&)> onCreate, std::function<void(ProbeForm&)> whileRunning = {})
    {
        // The factory captures onCreate and whileRunning by reference, so it must be called within
        // this Run call.
        return application.Run([&]() -> std::unique_ptr<TForm> {
            auto form = CreateForm<ProbeForm>(application, onCreate, &closeCount);
            if (whileRunning) {
                ProbeForm* raw = static_cast<ProbeForm*>(form.get());
                // whileRunning is copied into the timer's lambda because the timer fires after the
                // factory returns; with raw as context, Qt drops the call if the form is destroyed
                // first.
                QTimer::singleShot(0, raw, [raw, whileRunning] { whileRunning(*raw); });
            }
            return form;
        });
    }
};

} // namespace

TEST(ApplicationTitle, IsTheProgramFileNameWithoutFolderAndLastExtension)
{
    // Only the folder and the last extension go: "/opt/x/b.c.exe" keeps "b.c", and "a.b" gives
    // "a".
    const std::pair<const char*, const char*> cases[] = {
        { "C:/Programmes/tool.exe", "tool" },
        { "/opt/x/b.c.exe", "b.c" },
        { "/usr/bin/exportdico", "exportdico" },
        { "a.b", "a" },
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitle(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
}

TEST(ErrorReport, AddsOneFullStopThenTheTwoLines)
{
    const QString withStop = FormatErrorReport(QStringLiteral("Stream write error."));
    const QString withoutStop = FormatErrorReport(QStringLiteral("Stream write error"));
    EXPECT_EQ(withStop, withoutStop);
    EXPECT_TRUE(withStop.startsWith(QStringLiteral("Stream write error.\n\n")));
    // Message, empty line, OK line, Cancel line: four lines in all.
    const QStringList lines = withStop.split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].contains(QStringLiteral("OK")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Cancel")));
}

TEST(StartUp, AnErrorDuringCreationIsReportedAndEndsTheProgram)
{
    // OK in the report gives kExitAfterStartError; Cancel gives 0.
    const std::pair<bool, int> answers[] = { { true, kExitAfterStartError }, { false, 0 } };
    for (const auto& [ok, status] : answers) {
        Frame frame;
        frame.dialogs.errorAnswers.push_back(ok);
        const int exitStatus = frame.Run(
            [](ProbeForm&) { throw RegistryError("Invalid registry data type: \"PathFileNameBdd\""); });
        EXPECT_EQ(exitStatus, status);
        ASSERT_EQ(frame.dialogs.shown.size(), 1u);
        const ShownDialog& report = frame.dialogs.shown[0];
        EXPECT_EQ(report.kind, ShownDialog::ErrorReport);
        EXPECT_EQ(report.parent, nullptr); // no window of the program is on the screen
        EXPECT_EQ(report.title, QStringLiteral("b.c"));
        EXPECT_TRUE(
            report.text.startsWith(QStringLiteral("Invalid registry data type: \"PathFileNameBdd\".\n\n")));
        // A creation that throws never reaches the close handler.
        EXPECT_EQ(frame.closeCount, 0);
    }
}

TEST(StartUp, ACloseDuringCreationEndsTheProgramWithoutShowingTheWindow)
{
    Frame frame;
    bool shownAfterCreate = true;
    const int status = frame.Run([&](ProbeForm& form) {
        form.Application().MessageBox("Base inconnue");
        form.Close();
        // Read inside the creation handler, right after Close, to show the window never became
        // visible.
        shownAfterCreate = form.isVisible();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(frame.closeCount, 1);
    EXPECT_FALSE(shownAfterCreate);
    ASSERT_EQ(frame.dialogs.shown.size(), 1u);
    EXPECT_EQ(frame.dialogs.shown[0].kind, ShownDialog::Information);
    EXPECT_EQ(frame.dialogs.shown[0].title, QStringLiteral("b.c"));
    EXPECT_EQ(frame.dialogs.shown[0].text, QStringLiteral("Base inconnue"));
}

TEST(MainWindow, ClosingItRunsTheCloseHandlerOnceAndEndsTheProgram)
{
    Frame frame;
    bool wasVisible = false;
    const int status = frame.Run({}, [&](ProbeForm& form) {
        wasVisible = form.isVisible();
        // By the time the event loop runs, the created form is the application's main form.
        EXPECT_EQ(frame.application.MainForm(), &form);
        form.close();
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(frame.closeCount, 1);
    EXPECT_TRUE(frame.dialogs.shown.empty());
}

TEST(Handlers, AnEscapingErrorIsReportedOkGoesOnCancelEndsAtOnce)
{
    for (const bool ok : { true, false }) {
        Frame frame;
        frame.dialogs.errorAnswers.push_back(ok);
        bool terminatedAfterReport = false;
        bool afterwards = false;
        const int status = frame.Run({}, [&](ProbeForm& form) {
            // Guard reports the escaping WriteError with the answer queued in errorAnswers; OK
            // leaves Terminated false, Cancel sets it.
            frame.application.Guard([] { throw WriteError(); });
            terminatedAfterReport = frame.application.Terminated();
            // A second Guard still runs its handler even after Cancel has terminated the program.
            frame.application.Guard([&] { afterwards = true; });
            // After Cancel the program is already ending, so the window is not closed here;
            // closeCount stays 0 in that case.
            if (!terminatedAfterReport)
                form.close();
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(terminatedAfterReport, !ok);
        EXPECT_TRUE(afterwards);
        // Cancel ends the program without the close handler.
        EXPECT_EQ(frame.closeCount, ok ? 1 : 0);
        const auto reports = frame.dialogs.Texts(ShownDialog::ErrorReport);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Stream write error.\n\n")));
        // Unlike the start-up report, this one has a parent, since the main window is on screen.
        EXPECT_NE(frame.dialogs.shown[0].parent, nullptr);
    }
}

// The system's request to end, whatever is on screen: dialogs close, the handler that runs
// ends, then the main window closes through its close handler, and the status is 0.
TEST(EndRequest, ClosesTheDialogsThenTheMainWindowOnceTheHandlerHasEnded)
{
    struct Case {
        const char* name;
        // The window's creation handler, or {} for none.
        std::function<void(Frame&, ProbeForm&)> onCreate;
        // What happens once the main window runs, or {} for nothing.
        std::function<void(Frame&, ProbeForm&)> whileRunning;
        std::vector<ShownDialog::Kind> dialogs;
        int closeCount;
    };
    // Gives a closure for whileShown, so EndOnRequest arrives while the fake dialog is up and the
    // dialog answers as closed.
    const auto endNow = [](Frame& frame) { return [&frame] { frame.application.EndOnRequest(); }; };
    const Case cases[] = {
        { "main window", {}, [&](Frame& frame, ProbeForm&) { frame.application.EndOnRequest(); }, {}, 1 },
        { "message in a handler", {},
            [&](Frame& frame, ProbeForm&) {
                frame.dialogs.whileShown = endNow(frame);
                frame.application.Guard([&] {
                    frame.application.MessageBox("Rien \xE0 exporter");
                    // The main window does not close while the handler that showed the message is
                    // still running.
                    EXPECT_EQ(frame.closeCount, 0); // not under the running handler
                });
            },
            { ShownDialog::Information }, 1 },
        { "error report in a handler, OK not pressed", {},
            [&](Frame& frame, ProbeForm&) {
                frame.dialogs.whileShown = endNow(frame);
                // With errorAnswers empty, a report closed meanwhile answers false, as its close
                // box does.
                frame.application.Guard([] { throw WriteError(); });
            },
            { ShownDialog::ErrorReport }, 1 },
        { "open-file dialog", {},
            [&](Frame& frame, ProbeForm& form) {
                frame.dialogs.whileShown = endNow(frame);
                // A file answer is queued, but the dialog is closed meanwhile, so OpenFileName
                // gives an empty name.
                frame.dialogs.fileAnswers = { QStringLiteral("/tmp/choisi") };
                EXPECT_EQ(frame.application.OpenFileName(&form, QString()), QString());
            },
            { ShownDialog::OpenFile }, 1 },
        { "during a handler: no dialog opens after it", {},
            [&](Frame& frame, ProbeForm&) {
                frame.application.Guard([&] {
                    frame.application.EndOnRequest();
                    // Shown after the end request inside the same handler; the case expects no
                    // dialog at all.
                    frame.application.MessageBox("Rien \xE0 exporter");
                    EXPECT_EQ(frame.closeCount, 0);
                });
            },
            {}, 1 },
        { "\"Base inconnue\" at start",
            [&](Frame& frame, ProbeForm& form) {
                frame.dialogs.whileShown = endNow(frame);
                frame.application.MessageBox("Base inconnue");
                form.Close();
            },
            {}, { ShownDialog::Information }, 1 },
        { "during creation, without a dialog: the window is never shown",
            [&](Frame& frame, ProbeForm&) { frame.application.EndOnRequest(); },
            [&](Frame&, ProbeForm&) { ADD_FAILURE() << "the window ran"; }, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        // Adapts steps taking Frame to the ProbeForm-only form Frame::Run wants, and keeps an
        // empty step empty so Run sees none.
        const auto bind = [&frame](const std::function<void(Frame&, ProbeForm&)>& step) {
            return step
                ? std::function<void(ProbeForm&)>([&frame, step](ProbeForm& form) { step(frame, form); })
                : std::function<void(ProbeForm&)>();
        };
        const int status = frame.Run(bind(c.onCreate), bind(c.whileRunning));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(frame.closeCount, c.closeCount);
        // Terminated must hold except in the cases with a creation handler.
        EXPECT_TRUE(frame.application.Terminated() || c.onCreate);
        std::vector<ShownDialog::Kind> kinds;
        for (const ShownDialog& dialog : frame.dialogs.shown)
            kinds.push_back(dialog.kind);
        EXPECT_EQ(kinds, c.dialogs);
        // Each end request closes the dialogs, even in cases where none is shown.
        EXPECT_GE(frame.dialogs.closeAllCalls, 1);
    }
}

TEST(EndRequest, DuringTheErrorReportAtStartEndsWithStatusZero)
{
    Frame frame;
    // The answer is OK, but the report is closed meanwhile, so it answers false and the status is
    // 0, not kExitAfterStartError.
    frame.dialogs.errorAnswers = { true }; // what a late OK would have said
    frame.dialogs.whileShown = [&] { frame.application.EndOnRequest(); };
    const int status = frame.Run([](ProbeForm&) { throw RegistryError("Invalid registry data type"); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(frame.dialogs.Texts(ShownDialog::ErrorReport).size(), 1u);
}
