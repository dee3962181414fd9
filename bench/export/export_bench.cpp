// Export benchmark: the export command's road (export query, row count, WriteExportFile)
// on a Firebird fixture of 20,000 history rows in one dossier, next to a plain fetch of
// the same query that reads every value and writes nothing, plus the export's peak
// resident memory for two image sizes.
//
// Build and run, from the repository root:
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRTQ_BUILD_BENCH=ON -DVRTQ_BUILD_GUI=OFF
//   cmake --build build-bench -j4 --target vrtq_export_bench
//   build-bench/bench/export/vrtq_export_bench
//
// The fixture databases (0.7 GB and 3 GB) and the export files (0.5 GB and 2.7 GB) go to a
// folder made under $TMPDIR (else /tmp) and removed at exit; a run takes about two minutes.
// Each pass is timed alone, after the last pass's file is removed and the disk flushed.
// Each variant's peak memory is measured in a fresh copy of this program (re-run with
// --export-child), so the figure is the export's own.
#include "FixtureDb.h"

#include "export/HistoryQueries.h"
#include "export/export_file.h"
#include "export/rtf_filter.h"
#include "platform/firebird/Connection.h"
#include "platform/firebird/ReadOnlyQuery.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using vrtq::fixtures::HistoryRow;

// The dossier exported, as the export command binds it.
constexpr const char* kDossierText = "12";
constexpr std::int32_t kDossier = 12;

constexpr std::size_t kDossierRows = 20000;
// Every kOtherEvery-th row belongs to another dossier, so the query has rows to skip.
constexpr std::size_t kOtherEvery = 126;
constexpr std::size_t kTotalRows = kDossierRows + kDossierRows / (kOtherEvery - 1);
constexpr std::uint64_t kSeed = 0x5EED'2024'0A11'CAFEULL;

// Peak resident memory allowed for the whole export process.
constexpr double kMemoryLimitMib = 64.0;
constexpr double kRatioTarget = 1.25;

constexpr const char* kChildFlag = "--export-child";

// SplitMix64: fixed output for a fixed seed on every platform and library.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // In [low, high]; the modulo bias is of no account for fixture shapes.
    std::size_t Between(std::size_t low, std::size_t high) { return low + Next() % (high - low + 1); }
    bool OneIn(std::uint64_t n) { return Next() % n == 0; }
    template <std::size_t N> std::string_view Pick(const std::array<std::string_view, N>& items)
    {
        return items[Next() % N];
    }

    std::string Bytes(std::size_t size)
    {
        std::string bytes(size, '\0');
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = Next();
            std::memcpy(bytes.data() + at, &word, 8);
        }
        const std::uint64_t word = Next();
        std::memcpy(bytes.data() + at, &word, size - at);
        return bytes;
    }

private:
    std::uint64_t state_;
};

// ---- Fixture content: Windows-1252 French as the host program stores it

// Accented letters as octal escapes (\351 is the byte E9, an e acute): unlike \x, an
// octal escape stops after three digits, so a letter can follow it in the literal.
constexpr std::array<std::string_view, 36> kWords
    = { "roi", "r\351gne", "bataille", "trait\351", "\351v\351nement", "arm\351e", "pr\351fet",
          "soci\351t\351", "ch\342teau", "fran\347aise", "si\350cle", "g\351n\351ral", "assembl\351e", "paix",
          "guerre", "r\351publique", "empire", "fut", "sign\351", "apr\350s", "o\371", "peuple", "nationale",
          "c\351l\350bre", "d\351cret", "\351glise", "ville", "for\352t", "na\357ve", "ma\356tre", "c\364te",
          "d\351faite", "victoire", "ann\351e", "ao\373t", "\234uvre" };

// Half of the words of French prose are short function words, mostly unaccented.
constexpr std::array<std::string_view, 30> kFunctionWords = { "de", "la", "le", "et", "les", "des", "en",
    "du", "un", "une", "\340", "par", "pour", "dans", "qui", "que", "sur", "au", "il", "elle", "se", "son",
    "sa", "ses", "est", "plus", "avec", "ne", "pas", "ce" };

constexpr std::array<std::string_view, 6> kDictionaries = { "Larousse", "Le Petit Robert",
    "Encyclop\346dia Universalis", "M\351moires de guerre", "L'Histoire", "Quid" };

constexpr std::array<std::string_view, 12> kMonths = { "janvier", "f\351vrier", "mars", "avril", "mai",
    "juin", "juillet", "ao\373t", "septembre", "octobre", "novembre", "d\351cembre" };

std::string Capitalised(std::string_view word)
{
    std::string text(word);
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 'a' && first <= 'z')
        text[0] = static_cast<char>(first - 'a' + 'A');
    else if (first >= 0xE0 && first != 0xF7)
        text[0] = static_cast<char>(first - 0x20); // Windows-1252 keeps Latin-1's case layout
    return text;
}

// A word as RTF: bytes of 0x80 and above hex-coded, the way a word processor saves them.
void AppendRtfWord(std::string& rtf, std::string_view word)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            rtf += "\\'";
            rtf += kHex[byte >> 4];
            rtf += kHex[byte & 0x0F];
        } else {
            rtf += c;
        }
    }
}

// Word-processor RTF of about `size` bytes: font and colour tables, paragraphs, bold,
// italic and coloured runs, tabs, accents as \'xx.
std::string RtfText(Random& rng, std::size_t size)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1036"
                      "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\froman\\fprq2\\fcharset0 Times New "
                      "Roman;}}\r\n"
                      "{\\colortbl ;\\red0\\green0\\blue255;\\red192\\green0\\blue0;}\r\n"
                      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
                      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang12 ";
    while (rtf.size() + 12 < size) {
        const std::size_t sentences = rng.Between(2, 5);
        for (std::size_t s = 0; s < sentences; ++s) {
            const std::size_t words = rng.Between(6, 18);
            for (std::size_t w = 0; w < words; ++w) {
                const std::string_view word = rng.OneIn(2) ? rng.Pick(kFunctionWords) : rng.Pick(kWords);
                // About one word in twenty set in bold, italics or colour.
                switch (rng.Next() % 64) {
                case 0:
                    rtf += "\\b ";
                    AppendRtfWord(rtf, word);
                    rtf += "\\b0";
                    break;
                case 1:
                    rtf += "\\i ";
                    AppendRtfWord(rtf, word);
                    rtf += "\\i0";
                    break;
                case 2:
                    rtf += "{\\cf1 ";
                    AppendRtfWord(rtf, word);
                    rtf += "}";
                    break;
                default:
                    AppendRtfWord(rtf, w == 0 ? Capitalised(word) : std::string(word));
                }
                rtf += w + 1 < words ? " " : ". ";
            }
            if (rng.OneIn(12))
                rtf += "\\tab ";
        }
        rtf += rng.OneIn(4) ? "\\par\r\n\\pard\\f1\\fs24 " : "\\par\r\n";
    }
    rtf += "\\par\r\n}\r\n";
    return rtf;
}

std::string Title(Random& rng)
{
    std::string title = Capitalised(rng.Pick(kWords));
    const std::size_t words = rng.Between(2, 12);
    for (std::size_t w = 0; w < words; ++w) {
        title += ' ';
        title += rng.Pick(kWords);
    }
    return title;
}

std::string DateText(Random& rng, int year)
{
    char text[40];
    switch (rng.Next() % 4) {
    case 0:
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(rng.Between(1, 28)),
            static_cast<int>(rng.Between(1, 12)), year);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%s %d", std::string(rng.Pick(kMonths)).c_str(), year);
        break;
    case 2:
        std::snprintf(text, sizeof text, "vers %d", year);
        break;
    default:
        std::snprintf(text, sizeof text, "%d", year);
    }
    return text;
}

// Row `index` of the fixture. `imageScale` multiplies every non-NULL image's size by a
// factor of 4 to 8 drawn per row; every other value is the same in both variants.
HistoryRow MakeRow(std::size_t index, bool imageScale)
{
    Random rng(kSeed + index);
    HistoryRow row;
    static constexpr std::array<std::int32_t, 3> kOthers = { 5, 7, 123 };
    row.hi_dossier = index % kOtherEvery == kOtherEvery / 2 ? kOthers[index / kOtherEvery % 3] : kDossier;
    if (!rng.OneIn(50))
        row.hi_dicorigine = std::string(rng.Pick(kDictionaries));
    const int year = static_cast<int>(rng.Between(1500, 2020));
    if (!rng.OneIn(30))
        row.hi_date_texte = DateText(rng, year);
    if (!rng.OneIn(50))
        row.hi_cat = static_cast<std::int32_t>(rng.Between(1, 20));
    row.hi_titre = Title(rng);
    row.hi_texte = RtfText(rng, rng.Between(1024, 8192));
    const bool hasImage = !rng.OneIn(3);
    const std::size_t imageSize = rng.Between(1024, 65536);
    const std::size_t factor = rng.Between(4, 8);
    Random imageRng(rng.Next());
    if (hasImage)
        row.hi_image = imageRng.Bytes(imageScale ? imageSize * factor : imageSize);
    char start[32];
    std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d", year,
        static_cast<int>(rng.Between(1, 12)), static_cast<int>(rng.Between(1, 28)),
        static_cast<int>(rng.Between(0, 23)), static_cast<int>(rng.Between(0, 59)),
        static_cast<int>(rng.Between(0, 59)));
    row.hi_date_debut = start;
    return row;
}

void BuildFixture(const std::string& path, bool imageScale)
{
    auto db = vrtq::fixtures::FixtureDb::Create(path);
    db.AddDossiers(
        { { 5, "Essai" }, { 7, "Bourgogne" }, { kDossier, "Histoire de France" }, { 123, "Divers" } });
    db.AddHistory(kTotalRows, [imageScale](std::size_t index) { return MakeRow(index, imageScale); });
    db.Close();
}

// ---- The measured paths

// Counts what it is given and keeps nothing.
class CountingSink final : public vrtq::OutputStream
{
public:
    void Write(const void*, std::size_t size) override { bytes_ += size; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
};

struct PassTotals {
    std::uint64_t rows = 0;
    std::uint64_t bytes = 0; // database bytes read, or export bytes written
};

// Called between the steps of one pass with the step's name; used to sample memory.
using StepProbe = std::function<void(std::string_view step)>;

void NoProbe(std::string_view)
{
}

void OpenExportQuery(vrtq::ReadOnlyQuery& query)
{
    vrtq::OpenExportQuery(query, kDossierText, std::nullopt);
}

// The export command from its query on: open, row count, WriteExportFile, close. With
// `sink`, WriteExportRecords writes into it instead, which leaves the file system out.
PassTotals Export(vrtq::Connection& connection, const std::string& fileNameText, const StepProbe& probe,
    CountingSink* sink = nullptr)
{
    vrtq::ReadOnlyQuery query(connection);
    OpenExportQuery(query);
    probe("open");
    const int rows = query.RecordCount();
    probe("count");
    if (rows == 0)
        throw std::runtime_error("the fixture's dossier has no rows");
    if (sink)
        vrtq::WriteExportRecords(query, *sink);
    else
        vrtq::WriteExportFile(query, fileNameText);
    probe("write");
    query.Close();
    const std::uint64_t written = sink ? sink->Bytes() : fs::file_size(vrtq::ExportFileNameFor(fileNameText));
    return { static_cast<std::uint64_t>(rows), written };
}

// The same query read in full: every text as text, the category as a number, every
// image byte into a sink that counts. Nothing is written.
PassTotals PlainFetch(vrtq::Connection& connection, const StepProbe& probe)
{
    vrtq::ReadOnlyQuery query(connection);
    OpenExportQuery(query);
    probe("open");
    PassTotals totals;
    CountingSink images;
    for (; !query.Eof(); query.Next()) {
        for (const char* name : { "hi_dicorigine", "hi_date_texte", "hi_titre", "hi_texte" })
            totals.bytes += query.FieldByName(name).AsString().size();
        std::int32_t cat = query.FieldByName("hi_cat").AsInteger();
        benchmark::DoNotOptimize(cat);
        query.FieldByName("hi_image").CopyBlobTo(images);
        ++totals.rows;
    }
    probe("fetch");
    query.Close();
    totals.bytes += images.Bytes();
    return totals;
}

// The dossier's RTF texts, in the export's order.
std::vector<std::string> ExportTexts(vrtq::Connection& connection)
{
    vrtq::ReadOnlyQuery query(connection);
    OpenExportQuery(query);
    std::vector<std::string> texts;
    for (; !query.Eof(); query.Next())
        texts.push_back(query.FieldByName("hi_texte").AsString());
    return texts;
}

vrtq::ConnectionSettings SettingsFor(const std::string& database)
{
    vrtq::ConnectionSettings settings;
    settings.database = database;
    settings.password = vrtq::PasswordSetting();
    return settings;
}

class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1)
        : fd_(fd)
    {
    }
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Removes the last pass's export file and flushes the folder's file system, so that no
// pass pays for the write-back of another's bytes.
void Quiesce(const fs::path& folder, const std::string& fileNameText)
{
    std::error_code ignored;
    fs::remove(vrtq::ExportFileNameFor(fileNameText), ignored);
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::syncfs(dir.Get()) != 0)
        throw std::runtime_error("cannot flush " + folder.string() + ": " + std::strerror(errno));
}

// ---- Memory: one pass in a fresh process

// "VmHWM" (peak) or "VmRSS" (now) of this process, in kB.
long StatusKb(std::string_view key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

// Child mode: `--export-child export|fetch DATABASE FILE`. Prints key=value lines: the
// peak resident memory (kB) after each step, then the pass's totals.
int RunChild(std::string_view mode, const std::string& database, const std::string& fileNameText)
{
    std::cout << "hwm_start=" << StatusKb("VmHWM") << '\n';
    vrtq::Connection connection(SettingsFor(database));
    connection.Connect();
    std::cout << "hwm_connect=" << StatusKb("VmHWM") << '\n';
    const StepProbe probe
        = [](std::string_view step) { std::cout << "hwm_" << step << '=' << StatusKb("VmHWM") << '\n'; };
    const PassTotals totals
        = mode == "export" ? Export(connection, fileNameText, probe) : PlainFetch(connection, probe);
    connection.Disconnect();
    std::cout << "hwm_end=" << StatusKb("VmHWM") << "\nrows=" << totals.rows << "\nbytes=" << totals.bytes
              << '\n';
    return 0;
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

using ChildReport = std::map<std::string, std::string, std::less<>>;

// Runs this program again in child mode and collects its key=value lines.
ChildReport SpawnChild(std::string_view mode, const std::string& database, const std::string& fileNameText)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);

    std::vector<std::string> args
        = { "vrtq_export_bench", kChildFlag, std::string(mode), database, fileNameText };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, "/proc/self/exe", actions.Get(), nullptr, argv.data(), environ))
        throw std::runtime_error("posix_spawn: " + std::string(std::strerror(error)));
    writeEnd.Reset();

    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the " + std::string(mode) + " child failed; its output:\n" + output);

    ChildReport report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

// A child's figure in MiB, negative when it is missing.
double ReportMib(const ChildReport& report, std::string_view key)
{
    const auto found = report.find(key);
    return found == report.end() ? -1.0 : std::strtod(found->second.c_str(), nullptr) / 1024.0;
}

// ---- Timing

struct Variant {
    std::string name;
    bool imageScale = false;
    int repetitions = 1;
    fs::path folder;
    std::string database;
    std::string exportStem; // the file-name text handed to WriteExportFile
    PassTotals read; // from a warm-up plain fetch: rows and database bytes
    std::uint64_t written = 0;
    ChildReport exportMemory;
    ChildReport fetchMemory;
};

void SetCounters(benchmark::State& state, const Variant& variant, std::uint64_t rows)
{
    const auto passes = static_cast<std::uint64_t>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(passes * variant.read.bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(passes * rows));
}

void ExportBenchmark(benchmark::State& state, Variant& variant, bool toFile)
{
    vrtq::Connection connection(SettingsFor(variant.database));
    connection.Connect();
    PassTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        Quiesce(variant.folder, variant.exportStem);
        state.ResumeTiming();
        CountingSink sink;
        totals = Export(connection, variant.exportStem, NoProbe, toFile ? nullptr : &sink);
    }
    if (toFile)
        variant.written = totals.bytes;
    SetCounters(state, variant, totals.rows);
    state.counters["written/s"] = benchmark::Counter(static_cast<double>(totals.bytes),
        benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1024);
}

void FetchBenchmark(benchmark::State& state, Variant& variant)
{
    vrtq::Connection connection(SettingsFor(variant.database));
    connection.Connect();
    PassTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        Quiesce(variant.folder, variant.exportStem);
        state.ResumeTiming();
        totals = PlainFetch(connection, NoProbe);
    }
    if (totals.bytes != variant.read.bytes)
        state.SkipWithError("the plain fetch read another number of bytes than the warm-up");
    SetCounters(state, variant, totals.rows);
}

// StripRtfTags over the dossier's texts, held in memory: the filter's share of an export.
void FilterBenchmark(benchmark::State& state, const Variant& variant)
{
    vrtq::Connection connection(SettingsFor(variant.database));
    connection.Connect();
    const std::vector<std::string> texts = ExportTexts(connection);
    std::uint64_t rtfBytes = 0;
    for (const std::string& text : texts)
        rtfBytes += text.size();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            std::string plain = vrtq::StripRtfTags(text, false, true, -1);
            benchmark::DoNotOptimize(plain.data());
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * rtfBytes));
    state.SetItemsProcessed(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * texts.size()));
}

double Fastest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Shows the usual console table and keeps each benchmark's median and fastest time per pass.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds
                = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                times_[run.run_name.function_name].push_back(seconds);
            else if (run.aggregate_name == "median" || run.aggregate_name == "min")
                aggregates_[run.run_name.function_name + '/' + run.aggregate_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per pass, "median" or "min", or a negative value when the benchmark did not run.
    double Seconds(const std::string& name, const std::string& statistic = "median") const
    {
        if (const auto aggregate = aggregates_.find(name + '/' + statistic); aggregate != aggregates_.end())
            return aggregate->second;
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty())
            return -1.0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return statistic == "min" ? times.front() : times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> aggregates_;
};

// ---- The run

// A folder of this run under $TMPDIR (else /tmp), removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vrtq-export-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder from " + pattern + ": " + std::strerror(errno));
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

double Mb(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintSummary(const std::vector<Variant>& variants, const SummaryReporter& reporter)
{
    std::printf(
        "\nSummary: median seconds per pass; MB = 10^6 bytes; 'read' is the database's text and image "
        "bytes of the dossier, 'file' the export file\n");
    std::printf("%-7s %6s %8s %8s | %8s %8s %9s %9s | %8s %8s %9s | %6s\n", "variant", "rows", "read MB",
        "file MB", "export s", "rows/s", "read MB/s", "file MB/s", "fetch s", "rows/s", "read MB/s", "ratio");
    double mainRatio = -1.0;
    for (const Variant& v : variants) {
        const double exportS = reporter.Seconds("Export/" + v.name);
        const double fetchS = reporter.Seconds("PlainFetch/" + v.name);
        const double rows = static_cast<double>(v.read.rows);
        const double ratio = exportS > 0 && fetchS > 0 ? exportS / fetchS : -1.0;
        if (&v == &variants.front())
            mainRatio = ratio;
        std::printf("%-7s %6.0f %8.1f %8.1f | %8.3f %8.0f %9.1f %9.1f | %8.3f %8.0f %9.1f | %6.3f\n",
            v.name.c_str(), rows, Mb(v.read.bytes), Mb(v.written), exportS, rows / exportS,
            Mb(v.read.bytes) / exportS, Mb(v.written) / exportS, fetchS, rows / fetchS,
            Mb(v.read.bytes) / fetchS, ratio);
    }
    const Variant& first = variants.front();
    const double fetchS = reporter.Seconds("PlainFetch/" + first.name, "min");
    const double sinkS = reporter.Seconds("ExportToSink/" + first.name, "min");
    const double exportS = reporter.Seconds("Export/" + first.name, "min");
    const double filterS = reporter.Seconds("FilterOnly/" + first.name, "min");
    std::printf("ratio export / plain fetch (%s): %.3f, target at most %.2f: %s; from the fastest passes "
                "%.3f\n",
        first.name.c_str(), mainRatio, kRatioTarget,
        mainRatio > 0 && mainRatio <= kRatioTarget ? "met" : "MISSED",
        exportS > 0 && fetchS > 0 ? exportS / fetchS : -1.0);
    if (fetchS > 0 && sinkS > 0 && exportS > 0 && filterS > 0) {
        std::printf("where the export's time goes (%s; fastest passes, which other load on the machine "
                    "disturbs least),\nin seconds and as a share of the plain fetch:\n"
                    "  plain fetch                        %6.3f  100%%\n"
                    "  + records built, no file           %+6.3f  %+4.0f%%  (of which StripRtfTags alone "
                    "%.3f, %.0f%%)\n"
                    "  + file written (WriteExportFile)   %+6.3f  %+4.0f%%\n",
            first.name.c_str(), fetchS, sinkS - fetchS, 100 * (sinkS - fetchS) / fetchS, filterS,
            100 * filterS / fetchS, exportS - sinkS, 100 * (exportS - sinkS) / fetchS);
    }

    std::printf(
        "\nPeak resident memory (VmHWM, MiB). Each pass runs alone in a fresh copy of this program, so\n"
        "the peak is that pass's own; the columns give the peak so far after each step.\n");
    std::printf("%-7s %-6s %7s %8s %7s %8s %13s\n", "variant", "pass", "start", "connect", "open", "count",
        "write/fetch");
    bool memoryMet = true;
    for (const Variant& v : variants) {
        std::printf("%-7s %-6s %7.1f %8.1f %7.1f %8.1f %13.1f\n", v.name.c_str(), "export",
            ReportMib(v.exportMemory, "hwm_start"), ReportMib(v.exportMemory, "hwm_connect"),
            ReportMib(v.exportMemory, "hwm_open"), ReportMib(v.exportMemory, "hwm_count"),
            ReportMib(v.exportMemory, "hwm_write"));
        std::printf("%-7s %-6s %7.1f %8.1f %7.1f %8s %13.1f\n", v.name.c_str(), "fetch",
            ReportMib(v.fetchMemory, "hwm_start"), ReportMib(v.fetchMemory, "hwm_connect"),
            ReportMib(v.fetchMemory, "hwm_open"), "-", ReportMib(v.fetchMemory, "hwm_fetch"));
        const double peak = ReportMib(v.exportMemory, "hwm_end");
        if (peak < 0 || peak >= kMemoryLimitMib)
            memoryMet = false;
    }
    for (std::size_t i = 1; i < variants.size(); ++i) {
        std::printf("export peak, %s against %s: %+.1f MiB\n", variants[i].name.c_str(),
            variants[0].name.c_str(),
            ReportMib(variants[i].exportMemory, "hwm_end") - ReportMib(variants[0].exportMemory, "hwm_end"));
    }
    std::printf("export peak under %.0f MiB: %s\n", kMemoryLimitMib, memoryMet ? "met" : "MISSED");
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const TempFolder folder;
    std::vector<Variant> variants(2);
    variants[0].name = "images"; // images of 1 to 64 KB
    variants[0].repetitions = 7;
    variants[1].name = "x4to8"; // the same rows, each image 4 to 8 times larger
    variants[1].imageScale = true;
    variants[1].repetitions = 3;
    for (Variant& v : variants) {
        v.folder = folder.Path();
        v.database = (folder.Path() / (v.name + ".fdb")).string();
        v.exportStem = (folder.Path() / ("export-" + v.name)).string();
        const auto start = std::chrono::steady_clock::now();
        BuildFixture(v.database, v.imageScale);
        std::fprintf(stderr, "fixture %s: %zu rows, %.0f MB, built in %.1f s\n", v.name.c_str(), kTotalRows,
            Mb(fs::file_size(v.database)), SecondsSince(start));
    }
    // The fixtures' dirty pages would otherwise be written back during the timed passes.
    const auto flushStart = std::chrono::steady_clock::now();
    Quiesce(folder.Path(), variants.front().exportStem);
    std::fprintf(stderr, "fixtures flushed to disk in %.1f s\n", SecondsSince(flushStart));

    // Before this process connects: the embedded engine opens a database file in one
    // process at a time.
    for (Variant& v : variants) {
        v.exportMemory = SpawnChild("export", v.database, v.exportStem);
        Quiesce(v.folder, v.exportStem);
        v.fetchMemory = SpawnChild("fetch", v.database, v.exportStem);
    }

    for (Variant& v : variants) {
        // Warm-up: the database file in the page cache, and the bytes that a pass reads.
        vrtq::Connection connection(SettingsFor(v.database));
        connection.Connect();
        v.read = PlainFetch(connection, NoProbe);
        if (v.read.rows != kDossierRows)
            throw std::runtime_error("the export query returned " + std::to_string(v.read.rows) + " rows");
    }

    const auto add = [](const std::string& name, const Variant& v, auto run) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(v.repetitions)
            ->ComputeStatistics("min", Fastest)
            ->DisplayAggregatesOnly(v.repetitions > 1);
    };
    for (Variant& v : variants) {
        add("Export/" + v.name, v, [&v](benchmark::State& state) { ExportBenchmark(state, v, true); });
        add("PlainFetch/" + v.name, v, [&v](benchmark::State& state) { FetchBenchmark(state, v); });
        if (&v == &variants.front()) {
            add("ExportToSink/" + v.name, v,
                [&v](benchmark::State& state) { ExportBenchmark(state, v, false); });
            add("FilterOnly/" + v.name, v, [&v](benchmark::State& state) { FilterBenchmark(state, v); });
        }
    }
    SummaryReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                     : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(variants, reporter);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 5 && std::string_view(argv[1]) == kChildFlag)
            return RunChild(argv[2], argv[3], argv[4]);
        return RunBenchmarks(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vrtq_export_bench: %s\n", error.what());
        return 1;
    }
}
