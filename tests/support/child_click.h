// Runs clicks in a forked child process, so that a click that hangs or crashes fails its test
// instead of stopping the whole suite, and so that process-wide limits (setrlimit) stay out of
// the test runner.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/memory_form.h"

namespace pointtool::testing {

// What the child's window looked like when its clicks were done.
struct ChildOutcome {
  // Empty when the child finished normally; otherwise why not ("killed by signal 6", "still
  // running after 30 s", ...).
  std::string trouble;
  std::vector<MemoryForm::Event> events;  // in the order made
  std::array<bool, 6> enabled{};          // by Button
  std::array<std::string, 9> texts;       // by TextBox
  std::string notes;                      // what `act` returned

  bool IsEnabled(Button button) const { return enabled[static_cast<std::size_t>(button)]; }
  const std::string& Text(TextBox box) const { return texts[static_cast<std::size_t>(box)]; }
  std::vector<std::string> Messages() const;
};

// Forks; the child makes a MemoryForm for `program_dir`, calls `act` on it and sends back the
// form's events, enabled states and texts with what `act` returned. The parent waits at most
// `deadline` and kills a child that is still running then.
ChildOutcome RunInChild(const std::string& program_dir,
                        const std::function<std::string(MemoryForm&)>& act,
                        std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace pointtool::testing
