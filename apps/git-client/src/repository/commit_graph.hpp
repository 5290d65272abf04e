#pragma once

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/mapped_file.hpp"

namespace git_client {

// git's commit-graph of an object folder, read in place: a single `info/commit-graph` file or a
// split chain under `info/commit-graphs/`. Commits are named by their position in the whole
// chain, base layer first. Opening checks the structure as git does on reading (header, chunk
// table, fanout, ordered ids, chain links); the records themselves are checked as they are read.
class CommitGraph {
 public:
  // Position of "no parent" in a commit record.
  static constexpr uint32_t NO_PARENT = 0x70000000;

  // Failure: "no commit-graph" when neither form exists, otherwise what was found wrong.
  static Result<CommitGraph> open(const std::string& objects_dir);

  uint32_t size() const { return total_; }
  // Whether generations are corrected commit dates (every layer has them) rather than
  // topological levels.
  bool has_corrected_dates() const { return corrected_dates_; }
  size_t layer_count() const { return layers_.size(); }

  std::optional<uint32_t> find(const git_oid& id) const;
  git_oid id(uint32_t position) const;
  // Committer time in seconds, as git recorded it.
  int64_t commit_time(uint32_t position) const;
  // Nullopt when the record refers outside its layer.
  std::optional<uint64_t> generation(uint32_t position) const;
  // Replaces `out` with the parents' positions in order; false when the record refers outside
  // the graph.
  bool parents(uint32_t position, std::vector<uint32_t>& out) const;

 private:
  struct Layer {
    MappedFile file;
    uint32_t base = 0;   // commits in the layers below
    uint32_t count = 0;  // commits in this layer
    const uint8_t* fanout = nullptr;
    const uint8_t* ids = nullptr;
    const uint8_t* records = nullptr;
    const uint8_t* extra_edges = nullptr;
    size_t extra_edge_count = 0;
    const uint8_t* generation_offsets = nullptr;  // null without corrected dates
    const uint8_t* generation_overflow = nullptr;
    size_t generation_overflow_count = 0;
  };
  static Result<Layer> read_layer(MappedFile file, uint32_t expected_bases,
                                  const std::vector<std::string>& base_names);
  const Layer& layer_of(uint32_t position) const;
  const uint8_t* record(uint32_t position) const;

  std::vector<Layer> layers_;
  uint32_t total_ = 0;
  bool corrected_dates_ = false;
};

}  // namespace git_client
