#include "app/cli/commands.h"

#include <cmath>
#include <ostream>
#include <string>

#include "app/cli/arguments.h"
#include "app/cli/command_output.h"
#include "known_point/known_point.h"
#include "known_point/point_text.h"
#include "messages/messages.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"
#include "segment/draw_segment.h"
#include "segment/segment_text.h"

namespace pointtool {
namespace {

// The most draws a count can ask for: the largest whole double that a count holds.
const double kMostDraws = std::nextafter(0x1p64, 0);

}  // namespace

// "known" and "segment": K draws from a fresh start, each result on its line.
int DrawCommand(std::string_view command, const std::vector<std::string_view>& args,
                CommandLineIo& io) {
  Spread spread = kDefaultSpread;
  unsigned long count = 1;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string_view option = args[i];
    if (option != "-n" && !(option == "--spread" && command == "known")) {
      return Usage(io, command,
                   Fill(IsOption(option) ? Tr("unknown option %1") : Tr("unexpected argument %1"),
                        {option}));
    }
    if (i + 1 >= args.size()) return Usage(io, command, Fill(Tr("%1 needs a value"), {option}));
    const std::string_view value = args[i + 1];
    if (option == "-n") {
      const Result<double> n = WholeNumberArgument("-n", value, kMostDraws);
      if (!n.ok()) return Usage(io, command, n.error().detail());
      count = static_cast<unsigned long>(*n);
    } else {
      const Result<double> side = NumberArgument("--spread", value);
      if (side.ok() && *side == 0.1) {
        spread = Spread::kTenth;
      } else if (side.ok() && *side == 1) {
        spread = Spread::kWhole;
      } else {
        return Usage(io, "known",
                     Fill(Tr("%1 must be %2: %3"), {"--spread", Tr("0.1 or 1"), Quoted(value)}));
      }
    }
  }
  RandState rand;  // a fresh start, as the window's first clicks
  std::string lines;
  for (unsigned long i = 0; i < count; ++i) {
    lines += command == "known" ? PointText(DrawKnownPoint(rand, spread))
                                : SegmentText(DrawSegment(rand));
    lines += '\n';
    if (lines.size() >= (std::size_t{1} << 16)) {
      // Each block is written as soon as it is made: a failed write ends the draws at once.
      if (!(io.out << lines)) return OutputFailed(io);
      lines.clear();
      if (StopSignal() != 0) return Finish(kFailed);
    }
  }
  io.out << lines;
  return Written(io);
}

}  // namespace pointtool
