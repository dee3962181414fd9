// GoogleTest main of the test programs: the process's character type set as the program
// sets it, so the tests do not depend on the caller's locale.
#include "platform/process/Process.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    vrtq::UseUtf8CharacterType();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
