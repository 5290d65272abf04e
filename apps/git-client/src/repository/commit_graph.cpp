/*
 * Reads git's commit-graph by mapping its files and checking their layout before any lookup.
 * read_layer verifies, once per layer, the header, the chunk table, the fanout, the id order and
 * the links to the layers below. open stacks the layers of a chain, base first, and gives each
 * layer a base position. Queries take a position in the whole chain, find its layer with layer_of
 * and decode the fixed-size record straight from the mapped bytes. Parent positions and generation
 * overflow indexes are checked only as they are read.
 */
#include "repository/commit_graph.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace git_client {
namespace {

constexpr size_t HASH_SIZE = GIT_OID_RAWSZ;  // this library reads SHA-1 repositories only
constexpr size_t HEADER_SIZE = 8;
constexpr size_t TOC_ENTRY_SIZE = 12;
// The fanout holds 256 big-endian counts, one for each value of an id's first byte.
constexpr size_t FANOUT_SIZE = 256 * 4;
// A record is HASH_SIZE bytes that the reads here skip, then two 4-byte parent positions, then 8
// bytes holding the generation and the commit time.
constexpr size_t RECORD_SIZE = HASH_SIZE + 16;
constexpr uint32_t SIGNATURE = 0x43475048;          // "CGPH"
constexpr uint32_t CHUNK_FANOUT = 0x4f494446;       // "OIDF"
constexpr uint32_t CHUNK_IDS = 0x4f49444c;          // "OIDL"
constexpr uint32_t CHUNK_RECORDS = 0x43444154;      // "CDAT"
constexpr uint32_t CHUNK_EXTRA_EDGES = 0x45444745;  // "EDGE"
constexpr uint32_t CHUNK_BASES = 0x42415345;        // "BASE"
// The generation-data chunks written since git 2.36; the older "GDAT"/"GDOV" may hold wrong
// values and are ignored, as git ignores them.
constexpr uint32_t CHUNK_GENERATIONS = 0x47444132;          // "GDA2"
constexpr uint32_t CHUNK_GENERATION_OVERFLOW = 0x47444f32;  // "GDO2"
// The top bit has three uses. In the second parent word it marks an index into the extra-edge
// list; in an extra edge it marks the last parent; in a generation offset it marks an index into
// the overflow list.
constexpr uint32_t EXTRA_EDGES_NEEDED = 0x80000000;
constexpr uint32_t LAST_EDGE = 0x80000000;
constexpr uint32_t OFFSET_OVERFLOW = 0x80000000;

// Every number in the file is big-endian and is read byte by byte, so the mapped data needs no
// alignment.
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t be64(const uint8_t* p) {
  return (uint64_t{be32(p)} << 32) | be32(p + 4);
}

struct Chunk {
  const uint8_t* start = nullptr;
  size_t size = 0;
};

// Only full-length hex ids are accepted. The size test refuses the shorter prefixes that
// git_oid_fromstrn would otherwise take.
std::optional<git_oid> oid_from_hex(const std::string& hex) {
  git_oid id;
  if (hex.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&id, hex.data(), hex.size()) != 0) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

Result<CommitGraph::Layer> CommitGraph::read_layer(MappedFile file, uint32_t expected_bases,
                                                   const std::vector<std::string>& base_names) {
  const uint8_t* data = file.data();
  const size_t size = file.size();
  // This is the smallest file the checks below can read: the header, one table entry (the
  // terminator), the fanout and the trailing hash.
  if (size < HEADER_SIZE + TOC_ENTRY_SIZE + FANOUT_SIZE + HASH_SIZE) {
    return fail("the commit-graph file is too small");
  }
  if (be32(data) != SIGNATURE) return fail("the commit-graph file has a wrong signature");
  if (data[4] != 1) return fail("the commit-graph file has an unknown version");
  if (data[5] != 1) return fail("the commit-graph file is not for SHA-1 ids");
  const size_t chunk_count = data[6];
  // Layer i of a chain must declare i base layers, and a single file must declare zero.
  if (data[7] != expected_bases) return fail("the commit-graph layer has a wrong base count");
  // The table holds chunk_count entries plus the terminator. For example, 5 chunks end the table
  // at 8 + 6 × 12 = 80 bytes.
  const size_t toc_end = HEADER_SIZE + (chunk_count + 1) * TOC_ENTRY_SIZE;
  if (size < toc_end + FANOUT_SIZE + HASH_SIZE) {
    return fail("the commit-graph file is too small for its chunks");
  }

  // The chunk table: ids unique and non-zero, offsets inside the file and not decreasing, a
  // terminating entry whose offset ends the last chunk.
  std::vector<std::pair<uint32_t, Chunk>> chunks;
  for (size_t i = 0; i < chunk_count; ++i) {
    const uint8_t* entry = data + HEADER_SIZE + i * TOC_ENTRY_SIZE;
    const uint32_t chunk_id = be32(entry);
    const uint64_t offset = be64(entry + 4);
    // Each chunk ends where the next entry's offset begins, and the last real chunk ends at the
    // terminator's offset. No chunk may reach into the trailing hash.
    const uint64_t next = be64(entry + TOC_ENTRY_SIZE + 4);
    if (chunk_id == 0) return fail("the commit-graph chunk table ends early");
    if (offset < toc_end || next < offset || next > size - HASH_SIZE) {
      return fail("the commit-graph chunk table has offsets out of range");
    }
    for (const auto& known : chunks) {
      if (known.first == chunk_id) return fail("the commit-graph chunk table repeats a chunk");
    }
    // Chunks are kept as pointers into the mapping, so the layer's MappedFile must outlive them;
    // this is why the file moves into the layer at the end.
    chunks.push_back({chunk_id, Chunk{data + offset, static_cast<size_t>(next - offset)}});
  }
  // The terminator is the last table entry, at toc_end - 12, and its id must be zero.
  if (be32(data + toc_end - TOC_ENTRY_SIZE) != 0) {
    return fail("the commit-graph chunk table is not terminated");
  }
  // A missing chunk comes back with a null start and zero size, and each caller treats that as
  // absent.
  auto chunk = [&](uint32_t chunk_id) -> Chunk {
    for (const auto& [known, found] : chunks) {
      if (known == chunk_id) return found;
    }
    return {};
  };

  Layer layer;
  const Chunk fanout = chunk(CHUNK_FANOUT);
  if (fanout.start == nullptr || fanout.size != FANOUT_SIZE) {
    return fail("the commit-graph fanout is missing or of a wrong size");
  }
  for (size_t i = 0; i + 1 < 256; ++i) {
    if (be32(fanout.start + 4 * i) > be32(fanout.start + 4 * (i + 1))) {
      return fail("the commit-graph fanout is not in order");
    }
  }
  layer.fanout = fanout.start;
  // The last fanout count is the number of ids in the layer.
  layer.count = be32(fanout.start + 4 * 255);
  const Chunk ids = chunk(CHUNK_IDS);
  // Sizes are compared after integer division, so trailing bytes smaller than one id or one record
  // are tolerated.
  if (ids.start == nullptr || ids.size / HASH_SIZE != layer.count) {
    return fail("the commit-graph id list is missing or of a wrong size");
  }
  layer.ids = ids.start;
  const Chunk records = chunk(CHUNK_RECORDS);
  if (records.start == nullptr || records.size / RECORD_SIZE != layer.count) {
    return fail("the commit-graph commit data is missing or of a wrong size");
  }
  layer.records = records.start;
  // Extra edges are optional. Without them extra_edge_count is zero, and parents() refuses any
  // record that needs them.
  const Chunk edges = chunk(CHUNK_EXTRA_EDGES);
  layer.extra_edges = edges.start;
  layer.extra_edge_count = edges.size / 4;
  const Chunk generations = chunk(CHUNK_GENERATIONS);
  // A generation chunk of the wrong size is ignored rather than failing the layer. The graph then
  // falls back to topological levels for every layer.
  if (generations.start != nullptr && generations.size / 4 == layer.count) {
    layer.generation_offsets = generations.start;
    const Chunk overflow = chunk(CHUNK_GENERATION_OVERFLOW);
    layer.generation_overflow = overflow.start;
    layer.generation_overflow_count = overflow.size / 8;
  }

  // Lookups are binary searches within a fanout range: ids must be strictly ascending and each
  // inside the range of its first byte, or a commit in the graph could be missed and read twice.
  for (uint32_t i = 0; i < layer.count; ++i) {
    const uint8_t* id = layer.ids + size_t{i} * HASH_SIZE;
    // For a first byte b, its ids lie in [fanout[b-1], fanout[b]). For example, counts of 10 and
    // 14 put the ids starting with 0x40 at positions 10 to 13.
    const uint32_t below = id[0] == 0 ? 0 : be32(layer.fanout + 4 * (id[0] - 1));
    if (i < below || i >= be32(layer.fanout + 4 * id[0]) ||
        (i > 0 && std::memcmp(id - HASH_SIZE, id, HASH_SIZE) >= 0)) {
      return fail("the commit-graph ids are not in order");
    }
  }

  // Each of the first expected_bases hashes listed in the BASE chunk must equal the name the chain
  // file gives, in chain order.
  if (expected_bases > 0) {
    const Chunk bases = chunk(CHUNK_BASES);
    if (bases.start == nullptr || bases.size / HASH_SIZE < expected_bases) {
      return fail("the commit-graph layer does not list its bases");
    }
    for (uint32_t i = 0; i < expected_bases; ++i) {
      auto name = oid_from_hex(base_names[i]);
      if (!name || std::memcmp(name->id, bases.start + size_t{i} * HASH_SIZE, HASH_SIZE) != 0) {
        return fail("the commit-graph chain does not match its layers");
      }
    }
  }
  layer.file = std::move(file);
  return layer;
}

Result<CommitGraph> CommitGraph::open(const std::string& objects_dir) {
  // A trailing slash on objects_dir is optional.
  const std::string info = objects_dir + (objects_dir.ends_with('/') ? "" : "/") + "info/";
  std::vector<std::string> names;  // chain layers' hashes, base first; empty for one file
  std::vector<MappedFile> files;
  // A single commit-graph file takes precedence. The chain is read only when that file cannot be
  // opened.
  if (auto single = MappedFile::open(info + "commit-graph")) {
    files.push_back(std::move(*single));
  } else {
    std::ifstream chain(info + "commit-graphs/commit-graph-chain");
    if (!chain) return fail("no commit-graph");
    for (std::string line; std::getline(chain, line);) {
      // Every line must be a full hex id, so a blank line, such as one at the end of the file,
      // fails the whole open.
      if (!oid_from_hex(line)) return fail("the commit-graph chain has a line that is no id");
      names.push_back(line);
    }
    if (names.empty()) return fail("no commit-graph");
    for (const std::string& name : names) {
      auto file = MappedFile::open(info + "commit-graphs/graph-" + name + ".graph");
      if (!file) return fail("a commit-graph layer is missing");
      files.push_back(std::move(*file));
    }
  }

  CommitGraph graph;
  graph.corrected_dates_ = true;
  uint64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    auto layer = read_layer(std::move(files[i]), static_cast<uint32_t>(i), names);
    if (!layer) return fail(std::move(layer.error()));
    // For a chain, each file's trailing hash must equal the name it was opened by. oid_from_hex
    // cannot fail here, because every name already passed it when the chain was read.
    if (!names.empty()) {
      auto name = oid_from_hex(names[i]);
      const MappedFile& file = layer->file;
      if (std::memcmp(name->id, file.data() + file.size() - HASH_SIZE, HASH_SIZE) != 0) {
        return fail("a commit-graph layer is not the file its chain names");
      }
    }
    // Positions run on across layers. Layers of 100 and 50 commits cover 0–99 and 100–149, the
    // second with base 100.
    layer->base = static_cast<uint32_t>(total);
    total += layer->count;
    // Positions must stay below NO_PARENT, so that a real position is never read as "no parent".
    if (total >= NO_PARENT) return fail("the commit-graph holds too many commits");
    // A single layer without corrected dates turns them off for the whole graph, because
    // generations of the two kinds cannot be compared.
    graph.corrected_dates_ = graph.corrected_dates_ && layer->generation_offsets != nullptr;
    graph.layers_.push_back(std::move(*layer));
  }
  graph.total_ = static_cast<uint32_t>(total);
  return graph;
}

const CommitGraph::Layer& CommitGraph::layer_of(uint32_t position) const {
  // Searches from the top layer down for the first layer whose base is at or below the position;
  // the base layer takes everything else. With bases 0 and 100, position 120 falls in layer 1 at
  // index 20. The position is not checked against size().
  for (size_t i = layers_.size(); i-- > 1;) {
    if (position >= layers_[i].base) return layers_[i];
  }
  return layers_.front();
}

const uint8_t* CommitGraph::record(uint32_t position) const {
  const Layer& layer = layer_of(position);
  return layer.records + size_t{position - layer.base} * RECORD_SIZE;
}

std::optional<uint32_t> CommitGraph::find(const git_oid& id) const {
  // Layers are searched base first, and the first match wins.
  for (const Layer& layer : layers_) {
    const uint8_t first = id.id[0];
    uint32_t low = first == 0 ? 0 : be32(layer.fanout + 4 * (first - 1));
    uint32_t high = be32(layer.fanout + 4 * first);
    // Halves [low, high) within the range of the id's first byte until the id is found or the
    // range is empty.
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const int order = std::memcmp(layer.ids + size_t{middle} * HASH_SIZE, id.id, HASH_SIZE);
      if (order == 0) return layer.base + middle;
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  return std::nullopt;
}

git_oid CommitGraph::id(uint32_t position) const {
  const Layer& layer = layer_of(position);
  git_oid out;
  git_oid_fromraw(&out, layer.ids + size_t{position - layer.base} * HASH_SIZE);
  return out;
}

int64_t CommitGraph::commit_time(uint32_t position) const {
  // The word after the parents holds the generation in its upper 30 bits and the top two bits of
  // the commit time in its lower 2 bits, so the time has 34 bits in all.
  const uint8_t* r = record(position) + HASH_SIZE + 8;
  return static_cast<int64_t>((uint64_t{be32(r) & 0x3} << 32) | be32(r + 4));
}

std::optional<uint64_t> CommitGraph::generation(uint32_t position) const {
  // Without corrected dates, the upper 30 bits of that word are the topological level.
  if (!corrected_dates_) return be32(record(position) + HASH_SIZE + 8) >> 2;
  const Layer& layer = layer_of(position);
  const uint64_t date = static_cast<uint64_t>(commit_time(position));
  const uint32_t offset = be32(layer.generation_offsets + size_t{position - layer.base} * 4);
  // A small offset is stored directly: a commit at time 1000 with offset 5 has generation 1005.
  if ((offset & OFFSET_OVERFLOW) == 0) return date + offset;
  const uint32_t index = offset & ~OFFSET_OVERFLOW;
  // An overflow index beyond the overflow chunk, or any index when there is no overflow chunk,
  // gives nullopt.
  if (index >= layer.generation_overflow_count) return std::nullopt;
  return date + be64(layer.generation_overflow + size_t{index} * 8);
}

bool CommitGraph::parents(uint32_t position, std::vector<uint32_t>& out) const {
  out.clear();
  const Layer& layer = layer_of(position);
  const uint8_t* r = layer.records + size_t{position - layer.base} * RECORD_SIZE + HASH_SIZE;
  // A layer refers only to itself and the layers below it.
  const uint32_t limit = layer.base + layer.count;
  const uint32_t first = be32(r);
  if (first == NO_PARENT) return true;
  // A parent at or above limit would lie in a layer above this one, which this record cannot refer
  // to.
  if (first >= limit) return false;
  out.push_back(first);
  const uint32_t second = be32(r + 4);
  if (second == NO_PARENT) return true;
  // Without the top bit, the second word is the second parent itself. With it, the low bits index
  // the extra-edge list, which holds every parent after the first.
  if ((second & EXTRA_EDGES_NEEDED) == 0) {
    if (second >= limit) return false;
    out.push_back(second);
    return true;
  }
  // The list runs until an entry with the top bit set, and running past the chunk's end fails. For
  // example, a merge of four parents reads three extra edges, and only the last one is flagged.
  for (size_t index = second & ~EXTRA_EDGES_NEEDED;; ++index) {
    if (index >= layer.extra_edge_count) return false;
    const uint32_t edge = be32(layer.extra_edges + index * 4);
    const uint32_t parent = edge & ~LAST_EDGE;
    if (parent >= limit) return false;
    out.push_back(parent);
    if ((edge & LAST_EDGE) != 0) return true;
  }
}

}  // namespace git_client
