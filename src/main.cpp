// Starts the exporter: the application object, the one main window, the event loop.
#include "Unit1.h"
#include "app/Application.h"
#include "app/Dialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    vrtq::QtDialogs dialogs;
    vrtq::TApplication Application(vrtq::ApplicationTitle(QCoreApplication::applicationFilePath()), dialogs);

    // Password and client library as the settings give them; the design adds the rest.
    const vrtq::ConnectionSettings connection;
    return Application.Run([&] { return vrtq::CreateForm<vrtq::TForm1>(Application, connection); });
}
