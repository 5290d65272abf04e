// The folders of the program form layers: a file includes only from its own folder and from
// folders below it. Reading bottom-up then never meets a name defined further up, and a change
// to a low layer cannot need a change above it to compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top; folders on one rank are peers and include nothing of each other.
const std::vector<std::vector<std::string>> LAYERS = {
    {"common"},
    {"testing", "url"},
    {"diff"},
    {"repository"},
    {"operations"},
    {"vocabulary"},
    {"settings"},
    {"resources", "screenshots"},
    {"smart_transport"},
    {"ssh_transport", "http_transport"},
    {"transport", "workers"},
    {"views"},
    {"app"},
    {"cli"},
};

std::map<std::string, int> ranks() {
  std::map<std::string, int> rank;
  for (int i = 0; i < static_cast<int>(LAYERS.size()); ++i) {
    for (const auto& folder : LAYERS[static_cast<size_t>(i)]) rank[folder] = i;
  }
  return rank;
}

bool is_source(const fs::path& path) {
  const auto extension = path.extension();
  return extension == ".cpp" || extension == ".hpp" || extension == ".inc" || extension == ".h";
}

bool in_tests(const fs::path& relative) {
  for (const auto& part : relative) {
    if (part == "tests") return true;
  }
  return false;
}

// Every `#include "folder/..."` of the file, with its line number.
std::vector<std::pair<int, std::string>> included_folders(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)re");
  std::vector<std::pair<int, std::string>> found;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (std::regex_search(line, match, include)) found.emplace_back(number, match[1].str());
  }
  return found;
}

const fs::path SOURCES = fs::path(GC_SOURCE_DIR) / "apps" / "git-client" / "src";

TEST(LayerOrder, EveryFolderIsPlacedAndIncludesOnlyDownward) {
  const auto rank = ranks();
  for (const auto& entry : fs::directory_iterator(SOURCES)) {
    if (entry.is_directory()) {
      EXPECT_TRUE(rank.contains(entry.path().filename().string()))
          << entry.path().filename() << " has no place in the layer order";
    }
  }
  std::vector<std::string> upward;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCES)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    const fs::path relative = entry.path().lexically_relative(SOURCES);
    const std::string folder = relative.begin()->string();
    const auto own = rank.find(folder);
    if (own == rank.end()) continue;
    for (const auto& [line, target] : included_folders(entry.path())) {
      const auto other = rank.find(target);
      if (other == rank.end() || target == folder) continue;
      // Tests may use the shared test helpers; the program itself never does.
      if (target == "testing") {
        if (!in_tests(relative)) {
          upward.push_back(relative.string() + ":" + std::to_string(line) + " includes testing");
        }
        continue;
      }
      if (other->second >= own->second) {
        upward.push_back(relative.string() + ":" + std::to_string(line) + " includes " + target);
      }
    }
  }
  EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

TEST(LayerOrder, TheFrameworkNeverIncludesTheProgram) {
  const auto rank = ranks();
  std::vector<std::string> found;
  const fs::path framework = fs::path(GC_SOURCE_DIR) / "framework";
  for (const auto& entry : fs::recursive_directory_iterator(framework)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    for (const auto& [line, target] : included_folders(entry.path())) {
      if (rank.contains(target)) {
        found.push_back(entry.path().lexically_relative(framework).string() + ":" +
                        std::to_string(line) + " includes " + target);
      }
    }
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
