#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace git_client::url::detail {

// Domain to ASCII with the URL Standard's flags (non-transitional, no STD3 rules, no hyphen or
// DNS length checks). ASCII labels are lower-cased here; a label with non-ASCII code points or an
// "xn--" prefix goes through libidn2's UTS #46 processing. Nothing when a label is not valid.
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace git_client::url::detail
