// Starts the exporter: the application object, the one main window, the event loop.
#include "Unit1.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    vrtq::QtDialogs dialogs;
    vrtq::TApplication Application(vrtq::ApplicationTitle(QCoreApplication::applicationFilePath()), dialogs);

    // The password is read once, here; the client library is the stock one and the design
    // adds the rest.
    vrtq::ConnectionSettings connection;
    connection.password = vrtq::PasswordSetting();
    return Application.Run([&] { return vrtq::CreateForm<vrtq::TForm1>(Application, connection); });
}
