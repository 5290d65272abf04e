#pragma once

namespace git_client::ssh {

// C0 controls, DEL and C1 controls.
bool is_control_code_point(char32_t c);

}  // namespace git_client::ssh
