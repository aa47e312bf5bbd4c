#include "app/cli/commands.h"

#include <ostream>

#include "app/cli/command_output.h"
#include "geometry/point.h"
#include "known_point/point_text.h"
#include "segment/foot.h"
#include "segment/foot_text.h"
#include "segment/segment_text.h"

namespace pointtool {

// P and the segment are read as the window reads Text1 and Text8: leniently, field by field.
int FootCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  if (args.size() != 2) return Usage(io, "foot takes the point P and the segment");
  const Point p = PointFromText(args[0]);
  const Segment segment = SegmentFromText(args[1]);
  const Result<Foot> foot = ComputeFoot(p, segment);
  if (!foot.ok()) return Failed(io, FootWarning(foot.error(), segment));
  io.out << FootText(*foot) << "\n";
  return Written(io);
}

}  // namespace pointtool
