// What the program sets for its whole process before the client library is loaded: a
// character type that carries UTF-8 file names, and the signals by which the system asks
// the program to end.
#pragma once

#include <memory>

namespace vrtq
{

// Makes the C library's character type UTF-8 ("C.UTF-8") when the environment's is not;
// an environment that names a UTF-8 locale is kept as it is. The client library turns a
// UTF-8 database name into the file system's bytes through it, so with no locale at all an
// accented folder would not open. Nothing on Windows, where a path keeps its ANSI bytes.
void UseUtf8CharacterType();

// The system's requests to end the program (SIGINT, SIGTERM, SIGHUP), handed to the event
// loop through a descriptor instead of ending the process at once. Make it first in main,
// before any thread starts and before the client library is loaded: the signals then reach
// no handler, also not the one the client library installs to shut its engine down. A
// SIGHUP the process was started with ignored (nohup) stays ignored. One per process.
class EndRequests
{
public:
    EndRequests();
    ~EndRequests();
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // Readable while a request waits; -1 where the system asks otherwise (Windows).
    int Descriptor() const;
    // Takes the waiting requests; true when there was one.
    bool Take();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vrtq
