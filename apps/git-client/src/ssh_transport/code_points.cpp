/*
 * Classifies a code point by range as C0 control, DEL or C1 control.
 */
#include "ssh_transport/code_points.hpp"

namespace git_client::ssh {

bool is_control_code_point(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace git_client::ssh
