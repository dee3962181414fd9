// GoogleTest main for the window tests: one QApplication for the whole run, and the
// character type as the program sets it after its application object.
#include "platform/process/Process.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    vrtq::UseUtf8CharacterType();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
