// What the command line says of a point list's lines whose field 1 or 2 holds no number (a
// header, a comment, a blank line): read as 0 there, as the window reads them, so the answers are
// the window's; told once after them, since a user who gave such a file rarely meant those
// records at 0, 0. With --strict they fail the command instead.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "formats/layer.h"
#include "pointfile/numberless_lines.h"

namespace pointtool {

// Writes the warning for `lines` of the file shown as `shown` to io.err; nothing when none.
void TellNumberless(CommandLineIo& io, const NumberlessLines& lines, const std::string& shown);

// The failure for them under --strict.
std::string NumberlessFailure(const NumberlessLines& lines, const std::string& shown);

// Those of a layer read in the lines format; none for the other formats.
NumberlessLines NumberlessOf(const Layer& layer);

}  // namespace pointtool
