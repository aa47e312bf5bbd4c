// Run by the build: the documents made from the command table.
//
//   pointtool_docs bash            the bash completion, on standard output
//   pointtool_docs manpage         the manual page on standard input, with its synopsis
//                                  filled in, on standard output
//   pointtool_docs options         every option of the table, "COMMAND OPTION" a line ("-"
//                                  for the program's own), for the tests of the other two
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/cli/command_docs.h"

int main(int argc, char** argv) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "bash") {
    std::cout << pointtool::BashCompletion();
  } else if (what == "manpage") {
    const std::string page{std::istreambuf_iterator<char>(std::cin), {}};
    std::cout << pointtool::WithManSynopsis(page);
  } else if (what == "options") {
    std::cout << pointtool::OptionList();
  } else {
    std::cerr << "usage: pointtool_docs bash | manpage | options\n";
    return 2;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
