#include "app/cli/commands.h"

#include <ostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/command_output.h"
#include "geometry/point.h"
#include "messages/messages.h"
#include "segment/foot.h"
#include "segment/foot_text.h"

namespace pointtool {

// P and the segment strictly, as every argument, where the window reads Text1 and Text8
// leniently; the same numbers give the window's answer.
int FootCommand(const Args& options, CommandLineIo& io) {
  const Result<Args> operands = Operands(options);
  if (!operands.ok()) return Usage(io, "foot", operands.error().detail());
  const Args& args = *operands;
  if (args.size() != 2) return Usage(io, "foot", Tr("takes the point P and the segment"));
  const Result<Point> p = PointArgument("P", args[0]);
  if (!p.ok()) return Usage(io, "foot", p.error().detail());
  const Result<std::vector<double>> ends = NumbersArgument("SEGMENT", args[1], 4, "x1,y1,x2,y2");
  if (!ends.ok()) return Usage(io, "foot", ends.error().detail());
  const Segment segment{{(*ends)[0], (*ends)[1]}, {(*ends)[2], (*ends)[3]}};
  const Result<Foot> foot = ComputeFoot(*p, segment);
  if (!foot.ok()) return Failed(io, FootWarning(foot.error(), segment));
  io.out << FootText(*foot) << "\n";
  return Written(io);
}

}  // namespace pointtool
