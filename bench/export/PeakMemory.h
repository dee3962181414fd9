// Peak resident memory of one pass, each measured in a fresh copy of this program.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vrtq::bench
{

// What a child printed: its key=value lines.
using ChildReport = std::map<std::string, std::string, std::less<>>;

// In the child: prints "hwm_<step>=<kB>", the peak resident memory so far (VmHWM).
void ReportPeak(std::string_view step);

// Runs this program again with `argv` (its own argv[0] first), waits for it, and collects
// the key=value lines it prints. Throws with its output when it fails; `name` says which.
ChildReport SpawnSelf(std::vector<std::string> argv, std::string_view name);

// A child's figure in MiB (it prints kB), negative when it is missing.
double ReportMib(const ChildReport& report, std::string_view key);

} // namespace vrtq::bench
