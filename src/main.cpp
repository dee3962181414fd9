// Starts the exporter: the application object, the one main window, the event loop.
#include "Unit1.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "platform/process/Process.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
try {
    // First, before any thread starts: every thread then leaves the end signals to the
    // event loop, also those the client library starts.
    vrtq::EndRequests endRequests;
    QApplication qtApplication(argc, argv);
    // After the application object, which takes the environment's locale.
    vrtq::UseUtf8CharacterType();
    vrtq::QtDialogs dialogs;
    vrtq::TApplication Application(vrtq::ApplicationTitle(QCoreApplication::applicationFilePath()), dialogs);
    Application.EndOn(endRequests);

    // The password is read once, here; the client library is the stock one and the design
    // adds the rest.
    vrtq::ConnectionSettings connection;
    connection.password = vrtq::PasswordSetting();
    return Application.Run([&] { return vrtq::CreateForm<vrtq::TForm1>(Application, connection); });
} catch (const std::exception& error) {
    // Only the set-up before the application object gets here: no dialog could show it.
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
