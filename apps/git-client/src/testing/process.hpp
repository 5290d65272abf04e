#pragma once

#include "subprocess.hpp"

namespace git_client::testing {

// The framework's child-process helper serves the program's tests as well.
using varo_ui::testing::BackgroundOptions;
using varo_ui::testing::BackgroundProcess;
using varo_ui::testing::ProcessOptions;
using varo_ui::testing::ProcessResult;
using varo_ui::testing::run_process;

}  // namespace git_client::testing
