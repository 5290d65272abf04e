#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "repository/snapshot.hpp"

namespace git_client {

// Tags in version order, as `git tag --sort=version:refname` lists them: runs of digits compare
// as numbers, so v1.2 comes before v1.10.
void sort_tags_by_version(std::vector<TagInfo>& tags);
bool version_less(std::string_view a, std::string_view b);

// A tag's message without the signature git appends to a signed tag (an OpenPGP, X.509 or SSH
// block from its first line to the end), and without surrounding white space.
std::string tag_message_text(std::string_view message);

}  // namespace git_client
