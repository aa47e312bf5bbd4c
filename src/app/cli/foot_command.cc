#include "app/cli/commands.h"

#include <ostream>
#include <string>

#include "app/cli/cli_form.h"
#include "app/cli/command_output.h"
#include "segment/foot.h"

namespace pointtool {

int FootCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  if (args.size() != 2) return Usage(io, "foot takes the point P and the segment");
  CliForm form{std::string()};  // no file involved
  form.SetText(TextBox::Text1, args[0]);
  form.SetText(TextBox::Text8, args[1]);
  CalcFoot(form);
  const std::string warning = form.FirstWarning();
  if (!warning.empty()) return Failed(io, warning);
  io.out << form.Text(TextBox::Text9) << "\n";
  return Written(io);
}

}  // namespace pointtool
