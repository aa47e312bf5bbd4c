// What one click of Command2 may leave in the window's record of events, checked in one place
// for every suite of the query.
#pragma once

#include <string>
#include <vector>

#include "support/memory_form.h"

namespace pointtool::testing {

// Checks a finished query: Command2 disabled first, Text2 set once to `text2`, Command2 enabled
// last, and no box.
void ExpectQueryResult(const std::vector<MemoryForm::Event>& events, const std::string& text2);

// Checks a failed query: Command2 disabled, exactly one warning box reading `message`, then
// Command2 enabled again; no text set.
void ExpectQueryMessage(const std::vector<MemoryForm::Event>& events, const std::string& message);

// Checks a cancelled query: Command2 disabled and enabled again, and nothing in between.
void ExpectQueryNothingShown(const std::vector<MemoryForm::Event>& events);

// What a click must end with: a result in Text2, or one warning box.
struct QueryExpected {
  bool box = false;
  std::string text;  // Text2, or the box with "{}" for the full path of temp.txt
};
inline QueryExpected Shows(std::string text2) { return {false, std::move(text2)}; }
inline QueryExpected Box(std::string message) { return {true, std::move(message)}; }

// Checks the click's events against `expected`, "{}" standing for `path`.
void ExpectQuery(const std::vector<MemoryForm::Event>& events, const QueryExpected& expected,
                 const std::string& path);

// "{}" in `text` replaced by `path`.
std::string WithPath(std::string text, const std::string& path);

}  // namespace pointtool::testing
