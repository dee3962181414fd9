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
#include "HistoryContent.h"
#include "PeakMemory.h"
#include "UniqueFd.h"

#include "export/HistoryQueries.h"
#include "export/export_file.h"
#include "export/rtf_filter.h"
#include "platform/firebird/Connection.h"
#include "platform/firebird/ReadOnlyQuery.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using vrtq::bench::ChildReport;
using vrtq::bench::kDossierRows;
using vrtq::bench::kDossierText;
using vrtq::bench::kTotalRows;
using vrtq::bench::ReportMib;
using vrtq::bench::ReportPeak;
using vrtq::bench::UniqueFd;

// The budget: the whole export process's peak resident memory, and the export's time
// over the plain fetch's.
constexpr double kMemoryBudgetMib = 64.0;
constexpr double kRatioBudget = 1.25;

constexpr const char* kChildFlag = "--export-child";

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

// Child mode: `--export-child export|fetch DATABASE FILE`. Prints key=value lines: the
// peak resident memory (kB) after each step, then the pass's totals.
int RunChild(std::string_view mode, const std::string& database, const std::string& fileNameText)
{
    ReportPeak("start");
    vrtq::Connection connection(SettingsFor(database));
    connection.Connect();
    ReportPeak("connect");
    const PassTotals totals = mode == "export" ? Export(connection, fileNameText, ReportPeak)
                                               : PlainFetch(connection, ReportPeak);
    connection.Disconnect();
    ReportPeak("end");
    std::cout << "rows=" << totals.rows << "\nbytes=" << totals.bytes << '\n';
    return 0;
}

// One pass of `mode` in a fresh copy of this program: its peak memory after each step.
ChildReport SpawnChild(std::string_view mode, const std::string& database, const std::string& fileNameText)
{
    return vrtq::bench::SpawnSelf(
        { "vrtq_export_bench", kChildFlag, std::string(mode), database, fileNameText }, mode);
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

// Runs `pass` once per iteration on one connection, each after Quiesce; the last pass's totals.
template <typename Pass> PassTotals TimePasses(benchmark::State& state, const Variant& variant, Pass pass)
{
    vrtq::Connection connection(SettingsFor(variant.database));
    connection.Connect();
    PassTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        Quiesce(variant.folder, variant.exportStem);
        state.ResumeTiming();
        totals = pass(connection);
    }
    return totals;
}

void ExportBenchmark(benchmark::State& state, Variant& variant, bool toFile)
{
    const PassTotals totals = TimePasses(state, variant, [&](vrtq::Connection& connection) {
        CountingSink sink;
        return Export(connection, variant.exportStem, NoProbe, toFile ? nullptr : &sink);
    });
    if (toFile)
        variant.written = totals.bytes;
    SetCounters(state, variant, totals.rows);
    state.counters["written/s"] = benchmark::Counter(static_cast<double>(totals.bytes),
        benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1024);
}

void FetchBenchmark(benchmark::State& state, Variant& variant)
{
    const PassTotals totals = TimePasses(
        state, variant, [](vrtq::Connection& connection) { return PlainFetch(connection, NoProbe); });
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

// Export seconds over plain fetch seconds for `statistic`, negative when either is missing.
double Ratio(const SummaryReporter& reporter, const std::string& variant, const std::string& statistic)
{
    const double exportS = reporter.Seconds("Export/" + variant, statistic);
    const double fetchS = reporter.Seconds("PlainFetch/" + variant, statistic);
    return exportS > 0 && fetchS > 0 ? exportS / fetchS : -1.0;
}

void PrintTimes(const std::vector<Variant>& variants, const SummaryReporter& reporter)
{
    std::printf(
        "\nSummary: median seconds per pass; MB = 10^6 bytes; 'read' is the database's text and image "
        "bytes of the dossier, 'file' the export file\n");
    std::printf("%-7s %6s %8s %8s | %8s %8s %9s %9s | %8s %8s %9s | %6s\n", "variant", "rows", "read MB",
        "file MB", "export s", "rows/s", "read MB/s", "file MB/s", "fetch s", "rows/s", "read MB/s", "ratio");
    for (const Variant& v : variants) {
        const double exportS = reporter.Seconds("Export/" + v.name);
        const double fetchS = reporter.Seconds("PlainFetch/" + v.name);
        const double rows = static_cast<double>(v.read.rows);
        std::printf("%-7s %6.0f %8.1f %8.1f | %8.3f %8.0f %9.1f %9.1f | %8.3f %8.0f %9.1f | %6.3f\n",
            v.name.c_str(), rows, Mb(v.read.bytes), Mb(v.written), exportS, rows / exportS,
            Mb(v.read.bytes) / exportS, Mb(v.written) / exportS, fetchS, rows / fetchS,
            Mb(v.read.bytes) / fetchS, Ratio(reporter, v.name, "median"));
    }
}

void PrintTimeBudget(const Variant& first, const SummaryReporter& reporter)
{
    const double ratio = Ratio(reporter, first.name, "median");
    std::printf("ratio export / plain fetch (%s): %.3f, budget at most %.2f: %s; from the fastest passes "
                "%.3f\n",
        first.name.c_str(), ratio, kRatioBudget, ratio > 0 && ratio <= kRatioBudget ? "met" : "MISSED",
        Ratio(reporter, first.name, "min"));
}

// The fastest passes, which other load on the machine disturbs least, step by step.
void PrintTimeShares(const Variant& first, const SummaryReporter& reporter)
{
    const double fetchS = reporter.Seconds("PlainFetch/" + first.name, "min");
    const double sinkS = reporter.Seconds("ExportToSink/" + first.name, "min");
    const double exportS = reporter.Seconds("Export/" + first.name, "min");
    const double filterS = reporter.Seconds("FilterOnly/" + first.name, "min");
    if (fetchS <= 0 || sinkS <= 0 || exportS <= 0 || filterS <= 0)
        return;
    std::printf("where the export's time goes (%s; fastest passes, which other load on the machine "
                "disturbs least),\nin seconds and as a share of the plain fetch:\n"
                "  plain fetch                        %6.3f  100%%\n"
                "  + records built, no file           %+6.3f  %+4.0f%%  (of which StripRtfTags alone "
                "%.3f, %.0f%%)\n"
                "  + file written (WriteExportFile)   %+6.3f  %+4.0f%%\n",
        first.name.c_str(), fetchS, sinkS - fetchS, 100 * (sinkS - fetchS) / fetchS, filterS,
        100 * filterS / fetchS, exportS - sinkS, 100 * (exportS - sinkS) / fetchS);
}

void PrintMemory(const std::vector<Variant>& variants)
{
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
        if (peak < 0 || peak >= kMemoryBudgetMib)
            memoryMet = false;
    }
    for (std::size_t i = 1; i < variants.size(); ++i) {
        std::printf("export peak, %s against %s: %+.1f MiB\n", variants[i].name.c_str(),
            variants[0].name.c_str(),
            ReportMib(variants[i].exportMemory, "hwm_end") - ReportMib(variants[0].exportMemory, "hwm_end"));
    }
    std::printf("export peak under %.0f MiB: %s\n", kMemoryBudgetMib, memoryMet ? "met" : "MISSED");
}

void PrintSummary(const std::vector<Variant>& variants, const SummaryReporter& reporter)
{
    PrintTimes(variants, reporter);
    PrintTimeBudget(variants.front(), reporter);
    PrintTimeShares(variants.front(), reporter);
    PrintMemory(variants);
}

// The two variants, their files in `folder`: the same rows, the second's images larger.
std::vector<Variant> MakeVariants(const fs::path& folder)
{
    std::vector<Variant> variants(2);
    variants[0].name = "images"; // images of 1 to 64 KB
    variants[0].repetitions = 7;
    variants[1].name = "x4to8"; // the same rows, each image 4 to 8 times larger
    variants[1].imageScale = true;
    variants[1].repetitions = 3;
    for (Variant& v : variants) {
        v.folder = folder;
        v.database = (folder / (v.name + ".fdb")).string();
        v.exportStem = (folder / ("export-" + v.name)).string();
    }
    return variants;
}

void BuildFixtures(const std::vector<Variant>& variants)
{
    for (const Variant& v : variants) {
        const auto start = std::chrono::steady_clock::now();
        vrtq::bench::BuildFixture(v.database, v.imageScale);
        std::fprintf(stderr, "fixture %s: %zu rows, %.0f MB, built in %.1f s\n", v.name.c_str(), kTotalRows,
            Mb(fs::file_size(v.database)), SecondsSince(start));
    }
    // The fixtures' dirty pages would otherwise be written back during the timed passes.
    const auto flushStart = std::chrono::steady_clock::now();
    Quiesce(variants.front().folder, variants.front().exportStem);
    std::fprintf(stderr, "fixtures flushed to disk in %.1f s\n", SecondsSince(flushStart));
}

// Before this process connects: the embedded engine opens a database file in one
// process at a time.
void MeasureMemory(std::vector<Variant>& variants)
{
    for (Variant& v : variants) {
        v.exportMemory = SpawnChild("export", v.database, v.exportStem);
        Quiesce(v.folder, v.exportStem);
        v.fetchMemory = SpawnChild("fetch", v.database, v.exportStem);
    }
}

// The database file in the page cache, and the bytes that a pass reads.
void WarmUp(std::vector<Variant>& variants)
{
    for (Variant& v : variants) {
        vrtq::Connection connection(SettingsFor(v.database));
        connection.Connect();
        v.read = PlainFetch(connection, NoProbe);
        if (v.read.rows != kDossierRows)
            throw std::runtime_error("the export query returned " + std::to_string(v.read.rows) + " rows");
    }
}

void RegisterBenchmarks(std::vector<Variant>& variants)
{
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
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const TempFolder folder;
    std::vector<Variant> variants = MakeVariants(folder.Path());
    BuildFixtures(variants);
    MeasureMemory(variants);
    WarmUp(variants);
    RegisterBenchmarks(variants);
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
