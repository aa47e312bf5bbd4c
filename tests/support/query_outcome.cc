/*
 * Compares a click's recorded events by position: the button events must stand first and last,
 * with at most one text or message between them. ExpectQuery chooses between the result check and
 * the message check, and each check tests the number of events before it indexes them.
 */
#include "support/query_outcome.h"

#include <gtest/gtest.h>

namespace pointtool::testing {
namespace {

using Kind = MemoryForm::Event::Kind;

void ExpectButton(const MemoryForm::Event& event, bool enabled) {
  EXPECT_EQ(event.kind, Kind::SetEnabled);
  EXPECT_EQ(event.button, Button::Command2);
  EXPECT_EQ(event.enabled, enabled);
}

// The texts and boxes of the events, for the message of a failed check.
std::string Described(const std::vector<MemoryForm::Event>& events) {
  std::vector<std::string> shown;
  for (const MemoryForm::Event& event : events) {
    // SetEnabled events carry no text, so they would only add empty strings to the failure
    // message.
    if (event.kind != Kind::SetEnabled) shown.push_back(event.text);
  }
  return ::testing::PrintToString(shown);
}

}  // namespace

void ExpectQueryResult(const std::vector<MemoryForm::Event>& events, const std::string& text2) {
  // ASSERT_EQ returns from this function on a mismatch, which keeps the indexing below in range;
  // the calling test still runs on.
  ASSERT_EQ(events.size(), 3u) << Described(events);
  ExpectButton(events[0], false);
  EXPECT_EQ(events[1].kind, Kind::SetText);
  EXPECT_EQ(events[1].box, TextBox::Text2);
  EXPECT_EQ(events[1].text, text2);
  ExpectButton(events[2], true);
}

void ExpectQueryMessage(const std::vector<MemoryForm::Event>& events, const std::string& message) {
  ASSERT_EQ(events.size(), 3u) << Described(events);
  ExpectButton(events[0], false);
  EXPECT_EQ(events[1].kind, Kind::Message);
  EXPECT_EQ(events[1].icon, MessageIcon::Warning);
  EXPECT_EQ(events[1].text, message);
  ExpectButton(events[2], true);
}

void ExpectQueryNothingShown(const std::vector<MemoryForm::Event>& events) {
  ASSERT_EQ(events.size(), 2u) << Described(events);
  ExpectButton(events[0], false);
  ExpectButton(events[1], true);
}

void ExpectQuery(const std::vector<MemoryForm::Event>& events, const QueryExpected& expected,
                 const std::string& path) {
  if (expected.box) {
    // Only a box's text has "{}" replaced; a result is compared as it stands.
    ExpectQueryMessage(events, WithPath(expected.text, path));
  } else {
    ExpectQueryResult(events, expected.text);
  }
}

std::string WithPath(std::string text, const std::string& path) {
  // Replaces the first "{}" only: "no {}" with path "/t/temp.txt" becomes "no /t/temp.txt". Text
  // without "{}" comes back unchanged.
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

}  // namespace pointtool::testing
