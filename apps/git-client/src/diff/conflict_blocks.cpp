#include "diff/conflict_blocks.hpp"

#include <charconv>
#include <cstring>

namespace git_client {
namespace {

bool is_marker_at(std::string_view text, std::size_t at, std::size_t size) {
  const char c = text[at];
  if (c != '<' && c != '=' && c != '>' && c != '|') return false;
  if (text.size() - at < size) return false;
  for (std::size_t i = 1; i < size; ++i) {
    if (text[at + i] != c) return false;
  }
  const std::size_t after = at + size;
  const bool line_ends = after == text.size() || text[after] == '\n' || text[after] == '\r';
  if (c == '=') return line_ends;
  return line_ends || text[after] == ' ';
}

}  // namespace

bool has_conflict_marker_line(std::string_view text, std::size_t marker_size) {
  if (marker_size == 0) return false;
  for (std::size_t at = 0; at < text.size();) {
    if (is_marker_at(text, at, marker_size)) return true;
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) break;
    at = newline + 1;
  }
  return false;
}

std::vector<ConflictBlock> conflict_blocks(std::string_view text, std::size_t marker_size) {
  std::vector<ConflictBlock> blocks;
  if (marker_size == 0) return blocks;
  enum class In { Text, Ours, Base, Theirs } in = In::Text;
  ConflictBlock block;
  std::size_t side_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    const char c = is_marker_at(text, at, marker_size) ? text[at] : '\0';
    const auto side = [&] { return text.substr(side_start, at - side_start); };
    if (c == '<') {
      // A second start before the end: the first was text, git nests no conflicts.
      in = In::Ours;
      block = ConflictBlock{};
      block.begin = at;
      side_start = next;
    } else if (c == '|' && in == In::Ours) {
      block.ours = side();
      block.has_base = true;
      in = In::Base;
      side_start = next;
    } else if (c == '=' && (in == In::Ours || in == In::Base)) {
      (in == In::Ours ? block.ours : block.base) = side();
      in = In::Theirs;
      side_start = next;
    } else if (c == '>' && in == In::Theirs) {
      block.theirs = side();
      block.end = next;
      blocks.push_back(block);
      in = In::Text;
    }
    at = next;
  }
  return blocks;
}

Result<std::size_t> conflict_marker_size(git_repository* repo, const std::string& path) {
  const char* value = nullptr;
  if (int rc = git_attr_get(&value, repo, 0, path.c_str(), "conflict-marker-size"); rc < 0) {
    return fail_git("read the conflict-marker-size attribute of " + path, rc);
  }
  std::size_t size = 7;
  if (git_attr_value(value) == GIT_ATTR_VALUE_STRING) {
    const char* end = value + std::strlen(value);
    std::size_t parsed = 0;
    if (auto [ptr, ec] = std::from_chars(value, end, parsed);
        ec == std::errc() && ptr == end && parsed > 0) {
      size = parsed;
    }
  }
  return size;
}

}  // namespace git_client
