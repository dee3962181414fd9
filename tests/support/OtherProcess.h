// Other processes for tests: a child that runs a check (and cannot hang the run), and a
// child that holds a file locked, as another program would.
#pragma once

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrtq::test
{

inline pid_t WaitFor(pid_t child, int& status)
{
    pid_t done;
    do {
        done = ::waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done;
}

// Runs body in a child process and tells whether it returned true. The alarm ends a
// child that blocks, so a hang fails the test instead of stopping the run.
inline bool TrueInChild(const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        bool ok = false;
        try {
            ok = body();
        } catch (const std::exception& e) {
            std::cerr << "unexpected error: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "unexpected error" << std::endl;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && WaitFor(child, status) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A descriptor the test opened, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

struct Pipe {
    Pipe()
    {
        int ends[2] = { -1, -1 };
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd = Descriptor(ends[0]);
            writeEnd = Descriptor(ends[1]);
        }
    }
    Descriptor readEnd;
    Descriptor writeEnd;
};

// Another process that opens the file, locks it and holds it until released, as another
// program would. Its alarm also bounds an export that waits for the lock instead of
// giving up: the lock goes, and the export that should have been refused succeeds.
class LockingProcess
{
public:
    LockingProcess(const std::filesystem::path& path, bool (*lock)(int fd))
    {
        Pipe ready;
        child_ = ::fork();
        if (child_ == 0) {
            ::alarm(30);
            release_.writeEnd.Close();
            const Descriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
            const char held = file.Get() >= 0 && lock(file.Get()) ? 'y' : 'n';
            char ignored = 0;
            const bool told = ::write(ready.writeEnd.Get(), &held, 1) == 1
                && ::read(release_.readEnd.Get(), &ignored, 1) >= 0;
            ::_exit(told ? 0 : 1);
        }
        ready.writeEnd.Close();
        release_.readEnd.Close();
        char held = 'n';
        holds_ = child_ > 0 && ::read(ready.readEnd.Get(), &held, 1) == 1 && held == 'y';
    }
    ~LockingProcess() { Release(); }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    bool Holds() const { return holds_; }
    // Lets the child end and waits for it; its locks end with it.
    void Release()
    {
        release_.writeEnd.Close();
        int status = 0;
        if (child_ > 0)
            WaitFor(child_, status);
        child_ = -1;
    }

private:
    Pipe release_; // the child ends when the write end closes
    pid_t child_ = -1;
    bool holds_ = false;
};

} // namespace vrtq::test
