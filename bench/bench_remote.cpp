// Remote work: the cost of one worker round trip (thread start, result, poll) and of an
// up-to-date fetch and pull from a bare repository on the local disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/remote_worker.hpp"

namespace {

namespace fs = std::filesystem;
using namespace git_client;

// This host lets the worker run without a window. It holds only the job slot that the worker
// fills. Its status, reload and path methods do nothing or return a fixed value, and its text
// comes from remote_text_en_us.
class BenchHost : public RemoteWorkerHost {
 public:
  std::optional<RemoteJob> job;
  // The operation used below ignores the path it is given.
  std::optional<std::string> repository_path() const override { return "/unused"; }
  std::optional<RemoteJob>& remote_job() override { return job; }
  void set_status_message(std::optional<std::string>) override {}
  void reload_snapshot() override {}
  std::string localized(RemoteText text) const override {
    return std::string(remote_text_en_us(text));
  }
};

// Each iteration starts a fetch job whose operation returns an empty string at once. It then waits
// up to 60 seconds on the job's receiver and polls. The time is therefore thread start, result and
// poll, with no network work. A refused start ends the benchmark with an error.
void BM_WorkerRoundTrip(benchmark::State& state) {
  BenchHost host;
  RemoteOperation nothing = [](RemoteJobKind, const std::string&,
                               const std::optional<std::string>&) -> Result<std::string> {
    return std::string();
  };
  for (auto _ : state) {
    if (!RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt, nothing)) {
      state.SkipWithError("start refused");
      return;
    }
    host.job->receiver.wait_for(std::chrono::seconds(60));
    RemoteWorker::poll(host);
  }
}
BENCHMARK(BM_WorkerRoundTrip);

// Any non-zero exit status of the shell command throws, with the command in the message.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A bare repository with 200 commits and a clone of it, both up to date.
struct LocalRemote {
  fs::path root;
  // The seed repository gets 200 commits, each rewriting one of f0.txt to f19.txt (i = 21 writes
  // f1.txt). It is cloned bare as origin.git, which is cloned again as local, so fetch and pull
  // have nothing new. A failed step throws.
  LocalRemote() {
    std::string templ = (fs::temp_directory_path() / "gc-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = templ;
    const std::string r = root.string();
    run("cd " + r + " && git init -q -b main seed && cd seed && " +
        "git config user.name Bench && git config user.email bench@example.com && " +
        "for i in $(seq 1 200); do echo $i > f$((i % 20)).txt; git add -A; " +
        "git commit -q -m c$i; done");
    run("cd " + r + " && git clone -q --bare seed origin.git && git clone -q origin.git local");
  }
  // Errors from removal are ignored, so the destructor never throws.
  ~LocalRemote() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Every iteration is an up-to-date fetch into the local clone. A failure skips the benchmark with
// the error's full text.
void BM_FetchUpToDate(benchmark::State& state) {
  LocalRemote remote;
  const std::string local = (remote.root / "local").string();
  for (auto _ : state) {
    auto fetched = fetch_remote(local, std::nullopt);
    if (!fetched) state.SkipWithError(fetched.error().full().c_str());
  }
}
BENCHMARK(BM_FetchUpToDate)->Unit(benchmark::kMillisecond);

// This is the same setup as the fetch benchmark, but pulling the current branch.
void BM_PullUpToDate(benchmark::State& state) {
  LocalRemote remote;
  const std::string local = (remote.root / "local").string();
  for (auto _ : state) {
    auto pulled = pull_branch(local, std::nullopt);
    if (!pulled) state.SkipWithError(pulled.error().full().c_str());
  }
}
BENCHMARK(BM_PullUpToDate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
