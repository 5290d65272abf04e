// Where one click's time goes, on the repository named by GC_BENCH_REPO: the index change
// (stage or unstage one file modified in the work tree only) and the refresh after it, step by
// step, beside `git add` / `git reset` and `git status` doing the same. Wall-clock and CPU time
// (this process, every thread; the git CLI's children) per part, median over the runs.
//
//     GC_BENCH_REPO=REPO bench_click_steps [RUNS [ours]]
//
// With "ours" the git CLI is left out (for tracing this program alone).
#include <fmt/core.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "operations/index_operations.hpp"
#include "repository/load_snapshot.hpp"

namespace {

using namespace git_client;
using Clock = std::chrono::steady_clock;

// CPU time of the whole process, summed over all its threads, in milliseconds: seconds × 1e3 plus
// nanoseconds / 1e6, so 2 s and 500000 ns read 2000.5. Only the difference of two readings is
// used.
double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// User plus system time of the children this process has already waited for, in milliseconds. A
// child counts only once it has been reaped, so git() must return before the second reading.
double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs git quietly in `repo`; false when it fails.
bool git(const std::string& repo, std::vector<std::string> args) {
  // Puts "git -C REPO" in front, so argv[0] is the program name and git works in the repository
  // whatever the current directory is.
  args.insert(args.begin(), {"git", "-C", repo});
  const pid_t pid = fork();
  // In the child: execvp needs a null-terminated array of mutable char pointers. Only stdout is
  // silenced, so git's errors still reach the terminal. Exit status 127 marks a failed redirect or
  // exec, and the parent reads it as failure.
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp("git", argv.data());
    _exit(127);
  }
  int status = 0;
  // Waiting reaps the child, which is what adds its CPU time to RUSAGE_CHILDREN.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps the samples by name and remembers the order in which names first appeared, so the report
// lists the parts in the order they were measured.
struct Samples {
  std::map<std::string, std::vector<double>> by_name;
  std::vector<std::string> order;
  void add(const std::string& name, double value) {
    if (!by_name.contains(name)) order.push_back(name);
    by_name[name].push_back(value);
  }
  // Sorts in place and takes the upper middle, so {4, 1, 3, 2} gives 3. A name with no samples is
  // inserted empty and reads 0.
  double median(const std::string& name) {
    auto& v = by_name[name];
    if (v.empty()) return 0;
    std::ranges::sort(v);
    return v[v.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* repo_env = std::getenv("GC_BENCH_REPO");
  if (repo_env == nullptr) {
    fmt::print(stderr, "GC_BENCH_REPO is not set\n");
    return 2;
  }
  const std::string repo = repo_env;
  // Defaults to 5; a non-numeric argument gives 0 and no runs at all.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  auto first = refresh_snapshot(repo, LoadMemory{});
  if (!first) {
    fmt::print(stderr, "load failed: {}\n", first.error().full());
    return 1;
  }
  std::string path;
  // Picks the first file that has unstaged changes and no staged ones, so staging then unstaging
  // it returns the index to where it started.
  for (const auto& file : first->snapshot.unstaged) {
    if (!first->snapshot.find_change(ChangeArea::Staged, file.path)) {
      path = file.path;
      break;
    }
  }
  if (path.empty()) {
    fmt::print(stderr, "no file modified in the work tree only\n");
    return 1;
  }
  LoadMemory memory = first->memory;
  Samples ours, theirs;
  // Twice as many runs as requested, alternating: even runs stage and odd runs unstage, so each
  // name pools both directions (runs = 5 gives 10 samples).
  for (int run = 0; run < 2 * runs; ++run) {
    const bool stage = run % 2 == 0;
    auto start = Clock::now();
    double cpu = process_cpu_ms();
    auto changed = stage ? stage_file(repo, path) : unstage_file(repo, path);
    if (!changed) {
      fmt::print(stderr, "the index change failed: {}\n", changed.error().full());
      return 1;
    }
    ours.add("index change (wall)", since_ms(start));
    ours.add("index change (cpu)", process_cpu_ms() - cpu);
    SnapshotTimings timings;
    start = Clock::now();
    cpu = process_cpu_ms();
    // Tells the refresh that only `path` changed, and collects its per-step timings.
    auto refreshed = refresh_snapshot(repo, memory, {path}, &timings);
    if (!refreshed) {
      fmt::print(stderr, "refresh failed: {}\n", refreshed.error().full());
      return 1;
    }
    ours.add("refresh (wall)", since_ms(start));
    ours.add("refresh (cpu)", process_cpu_ms() - cpu);
    // Step names are indented so they print under the refresh total; nanoseconds become
    // milliseconds.
    for (const auto& [step, ns] : timings.steps) {
      ours.add("  " + step, static_cast<double>(ns.count()) / 1e6);
    }
    // Carries this refresh's memory into the next, as the running program would.
    memory = refreshed->memory;
  }
  // The git CLI runs unless the second argument is exactly "ours".
  const bool with_git = argc <= 2 || std::string(argv[2]) != "ours";
  for (int run = 0; with_git && run < 2 * runs; ++run) {
    const bool stage = run % 2 == 0;
    auto start = Clock::now();
    double cpu = children_cpu_ms();
    if (!git(repo, stage ? std::vector<std::string>{"add", "--", path}
                         : std::vector<std::string>{"reset", "-q", "--", path})) {
      fmt::print(stderr, "git add/reset failed\n");
      return 1;
    }
    theirs.add("git add/reset (wall)", since_ms(start));
    theirs.add("git add/reset (cpu)", children_cpu_ms() - cpu);
    start = Clock::now();
    cpu = children_cpu_ms();
    // The status result is ignored; only its time counts.
    git(repo, {"status", "--porcelain=v2"});
    theirs.add("git status (wall)", since_ms(start));
    theirs.add("git status (cpu)", children_cpu_ms() - cpu);
  }
  fmt::print("click on {} ({} runs each way), medians in ms\n", path, runs);
  for (Samples* samples : {&ours, &theirs}) {
    for (const std::string& name : samples->order) {
      fmt::print("{:<24} {:>10.1f}\n", name, samples->median(name));
    }
  }
  return 0;
}
