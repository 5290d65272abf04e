#pragma once

#include <string>
#include <string_view>

namespace git_client {

// `text` with the password of every URL in it ("scheme://user:secret@host…") replaced by
// "***", so that a remote's address or a message quoting it can be shown or printed. Everything
// else, the user name included, stays as written.
std::string mask_url_passwords(std::string_view text);

}  // namespace git_client
