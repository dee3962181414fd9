/*
 * Measures peak memory by running one pass in a fresh copy of the running executable and gathering
 * what it prints. SpawnSelf creates a close-on-exec pipe and starts /proc/self/exe with its
 * standard output duplicated onto the write end. It then closes its own write end, reads until end
 * of file, waits for the child and parses its key=value lines. ReportPeak is the child's side: it
 * prints VmHWM from /proc/self/status. ReportMib turns a reported kB figure into MiB.
 */
#include "PeakMemory.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vrtq::bench
{
namespace
{

// "VmHWM" (peak) or "VmRSS" (now) of this process, in kB.
long StatusKb(std::string_view key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon must follow the key directly, so a longer key sharing the prefix does not
        // match; strtol skips the spaces before the number. The result is -1 when no line matches.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

class SpawnActions
{
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_ {};
};

// Starts /proc/self/exe with its standard output into `output`.
pid_t Spawn(std::vector<std::string>& args, int output)
{
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), output, STDOUT_FILENO);
    std::vector<char*> argv;
    // argv points into `args`, which must outlive posix_spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (const int error = ::posix_spawn(&pid, "/proc/self/exe", actions.Get(), nullptr, argv.data(), environ))
        throw std::runtime_error("posix_spawn: " + std::string(std::strerror(error)));
    return pid;
}

std::string ReadAll(int fd)
{
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Stops at end of file or at any error other than EINTR.
        if (got <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    return output;
}

bool ExitedWell(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A non-zero exit or death by signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildReport ParseReport(const std::string& output)
{
    ChildReport report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first '='; lines without one are skipped, and a repeated key keeps its
        // last value.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

} // namespace

void ReportPeak(std::string_view step)
{
    std::cout << "hwm_" << step << '=' << StatusKb("VmHWM") << '\n';
}

ChildReport SpawnSelf(std::vector<std::string> argv, std::string_view name)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const pid_t pid = Spawn(argv, writeEnd.Get());
    // The parent's write end must be closed first; otherwise the pipe keeps a writer and the read
    // never reaches end of file.
    writeEnd.Reset();
    const std::string output = ReadAll(readEnd.Get());
    if (!ExitedWell(pid))
        throw std::runtime_error("the " + std::string(name) + " child failed; its output:\n" + output);
    return ParseReport(output);
}

double ReportMib(const ChildReport& report, std::string_view key)
{
    const auto found = report.find(key);
    // For example, 2048 kB gives 2.0; a missing key gives -1.
    return found == report.end() ? -1.0 : std::strtod(found->second.c_str(), nullptr) / 1024.0;
}

} // namespace vrtq::bench
