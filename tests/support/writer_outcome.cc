/*
 * Checks three consecutive events by position, starting at `first`, so one log can hold several
 * clicks.
 */
#include "support/writer_outcome.h"

namespace pointtool::testing {

void ExpectWriterClick(const std::vector<MemoryForm::Event>& events, std::size_t first,
                       const ::testing::Matcher<const std::string&>& message, MessageIcon icon) {
  using Kind = MemoryForm::Event::Kind;
  // Later events are allowed, but with `first` 3 at least 6 must exist; otherwise the function
  // returns here, before indexing.
  ASSERT_GE(events.size(), first + 3);
  EXPECT_EQ(events[first].kind, Kind::SetEnabled);
  EXPECT_EQ(events[first].button, Button::Command4);
  EXPECT_FALSE(events[first].enabled);
  EXPECT_EQ(events[first + 1].kind, Kind::SetEnabled);
  EXPECT_EQ(events[first + 1].button, Button::Command4);
  EXPECT_TRUE(events[first + 1].enabled);
  EXPECT_EQ(events[first + 2].kind, Kind::Message);
  EXPECT_THAT(events[first + 2].text, message);
  EXPECT_EQ(events[first + 2].icon, icon);
}

}  // namespace pointtool::testing
