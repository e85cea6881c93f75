// The benchmark suite: every step as a child process, timed, with its peak memory, and one
// table at the end. Run through scripts/bench.sh, which builds in Release first.
//   bench_suite [--data DIR] [--lines N] [--keep WORKDIR]

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Child {
  bool ok = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;     // user + system time of the child
  double peakMegabytes = 0;  // ru_maxrss of the child
  std::string out;           // its standard output
};

// Runs argv with `env` added, standard output captured, standard error passed through.
Child Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  Child child;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return child;
  // The clock starts before fork, so the wall time covers fork, exec, the child's whole run and
  // the draining of its output, not just its own work.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  // Child branch: standard output goes to the pipe, and both original pipe descriptors are closed
  // so that the parent's read sees end of file once the child exits.
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // putenv keeps a pointer to each string rather than a copy; the strings in `env` live until
    // exec replaces this process image.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Only reached when execvp fails; exit status 127 then makes `ok` false in the parent.
    std::perror(args[0]);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) child.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  child.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // ru_maxrss is in kilobytes on Linux, so 204800 becomes 200 MB.
  child.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  // Seconds and microseconds are summed separately; 1 s 600000 µs of user time plus 0 s 500000 µs
  // of system time gives 1 + 1100000 / 1e6 = 2.1 s.
  child.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // A child killed by a signal, or exiting with any nonzero status, counts as failed.
  child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!child.ok) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
  return child;
}

// The number after `key` in a child's output ("key 1.23" lines, or JSON "key": 1.23).
std::optional<double> Figure(const std::string& out, const std::string& key) {
  // Only the first occurrence of `key` is used, so a key that also appears inside an earlier key
  // or text matches there.
  std::size_t at = out.find(key);
  if (at == std::string::npos) return std::nullopt;
  at += key.size();
  while (at < out.size() && (out[at] == ' ' || out[at] == '"' || out[at] == ':')) ++at;
  try {
    // stod parses the leading number of at most 32 characters and ignores what follows; no digits
    // there throws, which yields nullopt.
    return std::stod(out.substr(at, 32));
  } catch (...) {
    return std::nullopt;
  }
}

// One line of the final table: the measured figure, its pass condition, and the process whose
// memory and times are shown beside it.
struct Row {
  std::string what;
  std::optional<double> value;
  std::string unit;
  double target;
  bool atLeast;  // the target is a minimum (lookups per second) rather than a maximum
  std::string targetText;
  // Null for derived rows that have no process of their own; the peak and time columns then show
  // "-".
  const Child* process;
  std::string note;
  bool baseline = false;  // a figure to compare with, no target of its own
};

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Rounds to the nearest integer and inserts commas from the right; 212345.6 becomes "212346", then
// "212,346".
std::string Thousands(double v) {
  std::string digits = std::to_string(static_cast<long long>(v + 0.5));
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

void PrintTable(const std::vector<Row>& rows) {
  // The memory limit applies to every row with a process: a row whose process peaked at or above
  // it is not met, whatever its figure.
  constexpr double kPeakTarget = 300;
  std::printf("\n| Measure | Figure | Target | Peak memory (< %.0f MB) | Met | Process wall / CPU |\n", kPeakTarget);
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::string figure = "failed";
    bool met = false;
    if (r.value) {
      // Lookups per second get thousands separators, ratios one decimal, everything else two
      // decimals with the unit.
      figure = r.unit == "lookups/s" ? Thousands(*r.value) + " " + r.unit
               : r.unit == "x"       ? Fixed(*r.value, 1) + " x"
                                     : Fixed(*r.value, 2) + " " + r.unit;
      // A row without a value keeps "failed" and is not met.
      met = r.atLeast ? *r.value >= r.target : *r.value <= r.target;
    }
    const bool ran = r.process && r.process->ok;
    std::string peak = ran ? Fixed(r.process->peakMegabytes, 0) + " MB" : "-";
    if (ran && r.process->peakMegabytes >= kPeakTarget) met = false;
    if (!r.note.empty()) peak += " (" + r.note + ")";
    const std::string times =
        ran ? Fixed(r.process->wallSeconds, 2) + " s / " + Fixed(r.process->cpuSeconds, 2) + " s" : "-";
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.what.c_str(), figure.c_str(), r.targetText.c_str(),
                peak.c_str(), r.baseline ? "-" : met ? "yes" : "no", times.c_str());
  }
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::string(std::istreambuf_iterator<char>(fa), {}) == std::string(std::istreambuf_iterator<char>(fb), {});
}

}  // namespace

// Runs each step in order in a work directory, collects one Row per measure, prints the table and
// removes the work directory unless --keep was given.
int main(int argc, char** argv) {
  fs::path data = KIRIMO_SHARED_DATA;
  std::string lines = "100000";
  std::string keep;
  // Arguments are read in flag/value pairs; unknown flags are skipped, and a final flag with no
  // value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    if (!std::strcmp(argv[i], "--lines")) lines = argv[i + 1];
    if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
  }
  const fs::path zip = data / "ken_all.zip";
  if (!fs::exists(zip)) {
    std::fprintf(stderr, "Japan Post's ken_all.zip is not in %s\n", data.c_str());
    return 1;
  }
  // With --keep the given directory is used and kept; otherwise a fresh temporary directory is
  // created and removed at the end.
  fs::path work = keep;
  if (work.empty()) {
    std::string pattern = (fs::temp_directory_path() / "kirimo-suite-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so `pattern` then holds the
    // created path.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    work = pattern;
  }
  const fs::path plain = work / "plain", indexed = work / "indexed", app = work / "app";
  for (const fs::path& d : {plain, indexed, app}) fs::create_directories(d);
  const std::string cli = KIRIMO_CLI, tool = SUITE_TOOL, window = SUITE_WINDOW, lookup = LOOKUP_BENCH;
  std::vector<Row> rows;

  std::fprintf(stderr, "builder ...\n");
  // The builder's figure is the whole process's wall time, start-up included.
  Child build = Run({cli, "build-dictionary", zip.string(), "--out", plain.string()});
  rows.push_back({"Dictionary builder: ken_all.zip to YUBINDIC.DAT (kirimo-cli build-dictionary)",
                  build.ok ? std::optional(build.wallSeconds) : std::nullopt, "s", 5, false, "< 5 s",
                  &build, ""});

  std::fprintf(stderr, "index build ...\n");
  // The index row uses the figure the tool prints itself, which times only the index build, not
  // process start or the copy.
  Child index = Run({tool, "index", plain.string()});
  rows.push_back({"Index build of a first start (both indexes, every key folded)",
                  index.ok ? Figure(index.out, "seconds") : std::nullopt, "s", 3, false, "< 3 s", &index, ""});

  std::fprintf(stderr, "lookups ...\n");
  Child looked = Run({lookup, "--benchmark_filter=BM_Lookup/fast", "--benchmark_format=json"});
  rows.push_back({"Lookups on the fields of a realistic address list (bench/lookup)",
                  looked.ok ? Figure(looked.out, "\"lookups/s\"") : std::nullopt, "lookups/s", 200000, true,
                  ">= 200,000 /s", &looked, "the process also builds the dictionary"});

  std::fprintf(stderr, "the dictionary with indexes, the address list, the settings ...\n");
  const fs::path list = work / "list.csv";
  // The && chain runs each step only if the one before it succeeded; `ready` then gates every step
  // that needs the indexed dictionary, the list or the settings.
  const bool ready = Run({cli, "build-dictionary", zip.string(), "--out", indexed.string(), "--index"}).ok &&
                     Run({tool, "list", indexed.string(), lines, list.string()}).ok &&
                     Run({tool, "settings", app.string()}).ok;
  // The window's folder as the index build leaves it: the dictionary with its prepared index
  // beside it (without it the first conversion would write the index first, once).
  if (ready) {
    fs::copy_file(indexed / "YUBINDIC.DAT", app / "YUBINDIC.DAT", fs::copy_options::overwrite_existing);
    if (fs::exists(indexed / "YUBINDIC.IDX"))
      fs::copy_file(indexed / "YUBINDIC.IDX", app / "YUBINDIC.IDX", fs::copy_options::overwrite_existing);
  }

  std::fprintf(stderr, "kirimo-cli convert ...\n");
  const fs::path cliOut = work / "cli-out.csv", cliOutOne = work / "cli-out-1.csv";
  // Steps that cannot run get a default Child, which is not ok, so their rows print as failed.
  Child converted = ready ? Run({cli, "convert", list.string(), "-o", cliOut.string(), "--dictionary", indexed.string()})
                          : Child{};
  Child convertedOne = ready ? Run({cli, "convert", list.string(), "-o", cliOutOne.string(), "--dictionary",
                                    indexed.string(), "--threads", "1"})
                             : Child{};
  // Both runs must succeed and write byte-identical files for the threaded output to count as
  // equal.
  const bool sameConverted = converted.ok && convertedOne.ok && SameBytes(cliOut, cliOutOne);
  rows.push_back({"kirimo-cli convert, " + lines + "-line CSV, whole run with dictionary load, every processor",
                  converted.ok ? std::optional(converted.wallSeconds) : std::nullopt, "s", 0.25, false, "<= 0.25 s",
                  &converted, sameConverted ? "output equals --threads 1" : "output DIFFERS from --threads 1"});
  rows.push_back({"kirimo-cli convert, the same with --threads 1",
                  convertedOne.ok ? std::optional(convertedOne.wallSeconds) : std::nullopt, "s", 0.5, false,
                  "<= 0.5 s", &convertedOne, ""});

  // Real addresses, as a list of them is looked up: MainWindow and the quick script a user would
  // write instead, on the same lines, one after the other.
  std::fprintf(stderr, "kirimo-cli lookup and the quick script ...\n");
  const fs::path offices = work / "offices.txt";
  const std::string addressCount = "100000";
  // The office addresses are drawn only when jigyosyo.zip is present beside ken_all.zip; without
  // it the three rows that follow fail.
  const bool drawn = fs::exists(data / "jigyosyo.zip") &&
                     Run({PYTHON, LISTS_DIR "/office_addresses.py", (data / "jigyosyo.zip").string(), addressCount,
                          offices.string()})
                         .ok;
  Child looked2 = ready && drawn ? Run({cli, "lookup", "--dictionary", indexed.string(), offices.string()}) : Child{};
  Child looked1 = ready && drawn
                      ? Run({cli, "lookup", "--dictionary", indexed.string(), "--threads", "1", offices.string()})
                      : Child{};
  // The script reads ken_all.zip directly, so it needs only the drawn addresses, not `ready`.
  Child script = drawn ? Run({PYTHON, LISTS_DIR "/quick_script.py", zip.string(), offices.string()}) : Child{};
  const bool sameLooked = looked2.ok && looked1.ok && looked2.out == looked1.out;
  std::size_t scriptFound = 0, kirimoFound = 0;
  // Counts the occurrences of a tab, "1", tab in each output, moving one character past each
  // match; these are reported as lines with one code.
  for (std::size_t at = 0; (at = script.out.find("\t1\t", at)) != std::string::npos; ++at) ++scriptFound;
  for (std::size_t at = 0; (at = looked1.out.find("\t1\t", at)) != std::string::npos; ++at) ++kirimoFound;
  rows.push_back({"kirimo-cli lookup, " + addressCount + " office addresses drawn from jigyosyo.zip, whole process, every processor",
                  looked2.ok ? std::optional(looked2.wallSeconds) : std::nullopt, "s", 0.1, false, "<= 0.1 s",
                  &looked2, sameLooked ? "output equals --threads 1" : "output DIFFERS from --threads 1"});
  rows.push_back({"kirimo-cli lookup, the same with --threads 1",
                  looked1.ok ? std::optional(looked1.wallSeconds) : std::nullopt, "s", 0.2, false, "<= 0.2 s",
                  &looked1, std::to_string(kirimoFound) + " lines with one code"});
  rows.push_back({"Quick script on the same lines: longest prefix over ken_all.zip in Python (bench/lists/quick_script.py)",
                  script.ok ? std::optional(script.wallSeconds) : std::nullopt, "s", 0, false, "baseline", &script,
                  std::to_string(scriptFound) + " lines with one code", true});
  // A ratio with no process of its own; for example a script time of 12 s over a lookup time of
  // 0.4 s gives 30 x, which meets the minimum of 20.
  rows.push_back({"Kirimo against the quick script: the script's time over kirimo-cli lookup's, every processor",
                  script.ok && looked2.ok ? std::optional(script.wallSeconds / looked2.wallSeconds) : std::nullopt,
                  "x", 20, true, ">= 20 x", nullptr, ""});

  std::fprintf(stderr, "kirimo-cli lookup of one address ...\n");
  // A whole process each time, as a script that looks up one address at a time would run it;
  // the median of 20 runs.
  const fs::path one = work / "one.txt";
  // One fixed address, whose expected output line is checked below.
  std::ofstream(one, std::ios::binary) << "東京都千代田区丸の内１丁目\n";
  std::vector<Child> singles;
  // Twenty separate processes, run only when the dictionary is ready.
  for (int i = 0; ready && i < 20; ++i) {
    singles.push_back(Run({cli, "lookup", "--dictionary", indexed.string(), one.string()}));
  }
  // The row has a figure only if every run succeeded and printed exactly the expected line; no
  // runs also means no figure.
  const bool allFound = !singles.empty() && std::all_of(singles.begin(), singles.end(), [](const Child& c) {
    return c.ok && c.out == "1\t1\t1000005\n";
  });
  std::sort(singles.begin(), singles.end(),
            [](const Child& a, const Child& b) { return a.wallSeconds < b.wallSeconds; });
  // After sorting by wall time, index size / 2 picks the median; for 20 runs that is index 10, the
  // upper of the two middle runs.
  const Child* median = singles.empty() ? nullptr : &singles[singles.size() / 2];
  rows.push_back({"kirimo-cli lookup of one address, full dictionary, whole process (median of 20)",
                  allFound ? std::optional(median->wallSeconds * 1000) : std::nullopt, "ms", 50, false, "< 50 ms",
                  median, allFound ? "" : "a run failed or printed another code"});

  std::fprintf(stderr, "window conversion ...\n");
  // Makes the Qt programs run without a display.
  const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
  const fs::path windowOut = work / "window-out.csv";
  Child shown = ready ? Run({window, "convert", app.string(), list.string(), windowOut.string()}, offscreen) : Child{};
  // The window's output is compared with the multi-threaded kirimo-cli output, so both must have
  // succeeded.
  const bool same = shown.ok && converted.ok && SameBytes(cliOut, windowOut);
  rows.push_back({"Window program, whole-text conversion of the same CSV (offscreen)",
                  shown.ok ? Figure(shown.out, "convert_seconds") : std::nullopt, "s", 0.5, false, "<= 0.5 s",
                  &shown, same ? "output equals kirimo-cli's" : "output DIFFERS from kirimo-cli's"});

  std::fprintf(stderr, "start-up ...\n");
  Child started = ready ? Run({window, "startup", app.string()}, offscreen) : Child{};
  rows.push_back({"Start-up to the main window shown, full dictionary (offscreen)",
                  started.ok ? Figure(started.out, "startup_seconds") : std::nullopt, "s", 0.5, false, "< 0.5 s",
                  &started, ""});

  std::fprintf(stderr, "document control ...\n");
  const fs::path bigList = work / "list-50mb.csv";
  // The 50 MB list is written first; the open step runs only if writing it succeeded.
  const bool written = Run({DOCUMENT_BENCH, "write-list", bigList.string(), "50"}, offscreen).ok;
  Child opened = written ? Run({DOCUMENT_BENCH, "open-file", bigList.string()}, offscreen) : Child{};
  rows.push_back({"Opening a 50 MB code page 932 list: read, decode, into the document control (offscreen)",
                  opened.ok ? Figure(opened.out, "open_seconds") : std::nullopt, "s", 2, false, "< 2 s",
                  &opened, ""});
  // Runs regardless of the earlier steps, since it needs no file from the work directory.
  Child replaced = Run({DOCUMENT_BENCH, "replace"}, offscreen);
  rows.push_back({"Batch replacement of 10,000 hits in a 100,000-line document (document control)",
                  replaced.ok ? Figure(replaced.out, "replace100k_seconds") : std::nullopt, "s", 2, false, "< 2 s",
                  &replaced, "the process also reads Japan Post's list for its lines"});

  PrintTable(rows);
  // Figures are wall-clock times; on a busy machine the CPU column tells what the work costs.
  double load[3] = {0, 0, 0};
  // getloadavg returns how many samples it filled; the line is printed only when all three are
  // available, and only the one-minute average is shown.
  if (::getloadavg(load, 3) == 3) {
    std::printf("\n%ld processors; load average %.2f when the table was made.\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                load[0]);
  }
  // The work directory, with every output and list in it, is removed only when --keep was not
  // given.
  if (keep.empty()) fs::remove_all(work);
  return 0;
}
