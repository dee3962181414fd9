#include "Process.h"

namespace vrtq
{

// Windows gives the program its ANSI file names as they are.
void UseUtf8CharacterType()
{
}

// Windows asks a window program to end through its windows, which the GUI library handles.
struct EndRequests::Impl {
};

EndRequests::EndRequests()
    : impl_(std::make_unique<Impl>())
{
}

EndRequests::~EndRequests() = default;

int EndRequests::Descriptor() const
{
    return -1;
}

bool EndRequests::Take()
{
    return false;
}

} // namespace vrtq
