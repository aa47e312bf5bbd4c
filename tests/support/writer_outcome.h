// What one click of Command4 leaves in the window's record of events, checked in one place for
// every suite of the random point file.
#pragma once

#include <gmock/gmock.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/memory_form.h"

namespace pointtool::testing {

// Checks the events of one click from `first` on: Command4 disabled, Command4 enabled, then one
// box with `icon` whose text `message` matches ("OK" matches exactly; a matcher such as
// ::testing::HasSubstr for a warning that names a system's reason).
void ExpectWriterClick(const std::vector<MemoryForm::Event>& events, std::size_t first,
                       const ::testing::Matcher<const std::string&>& message, MessageIcon icon);

}  // namespace pointtool::testing
