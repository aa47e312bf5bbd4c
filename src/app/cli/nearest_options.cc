/*
 * Turns the arguments of nearest into one NearestOptions in a single pass from left to right.
 * Flags are set on the spot, an option with a value is handed with it to a converter that checks
 * and stores it, and the rest are kept as operands. The command table decides which names take a
 * value, so the converter sees only names listed there. The first bad argument ends the pass with
 * an error; a repeated option overwrites what it set before.
 */
#include "app/cli/nearest_options.h"

#include <cmath>
#include <string>

#include "app/cli/command_table.h"
#include "messages/messages.h"

namespace pointtool {
namespace {

// Reads the value of `option` into `options`; BadArgument when it is no value it takes.
Error TakeValue(std::string_view option, std::string_view value, NearestOptions& options) {
  const std::string name(option);
  // The problem of a value that is not one the option takes; `pattern` has %1 and %2.
  const auto must = [&](std::string_view pattern) {
    return BadArgument(Fill(pattern, {name, Quoted(value)}));
  };
  if (option == "-k") {
    const Result<double> k = WholeNumberArgument(name, value, 4294967295.0);
    // Zero and every failure of the parse get the same message, which states the range;
    // --max-distance instead passes on the parser's own error.
    if (!k.ok() || *k < 1) {
      return must(Tr("%1 must be a whole number from 1 to 4294967295: %2"));
    }
    options.neighbours.k = static_cast<std::size_t>(*k);
  } else if (option == "--max-distance") {
    const Result<double> metres = NumberArgument(name, value);
    if (!metres.ok()) return metres.error();
    // Negated so that a NaN, which compares false with everything, is refused along with the
    // negatives.
    if (!(*metres >= 0)) {
      return must(Tr("%1 must be a distance in metres, 0 or more: %2"));
    }
    options.neighbours.max_distance_m = *metres;
  } else if (option == "--metric") {
    if (value == "plane") {
      options.neighbours.metric = Metric::kPlane;
    } else if (value == "geodesic") {
      options.neighbours.metric = Metric::kGeodesic;
    } else {
      return must(Tr("%1 must be plane or geodesic: %2"));
    }
  } else if (option == "--format" || option == "-f") {
    const std::optional<OutputFormat> format = OutputFormatByName(value);
    if (!format) {
      return must(Tr("%1 must be text, csv, tsv, jsonl or geojson: %2"));
    }
    options.format = *format;
  } else if (option == "--input-format") {
    const std::optional<InputFormat> format = InputFormatByName(value);
    if (!format) return must(Tr("%1 must be lines, csv, tsv or geojson: %2"));
    options.input_format = *format;
  } else if (option == "-o") {
    if (value.empty()) return BadArgument(std::string(Tr("-o needs a file name")));
    // An empty output stands for standard output, so an empty value has to be refused first or it
    // would be taken for "-".
    options.output = value == "-" ? std::string() : std::string(value);
  } else if (option == "--separator") {
    if (value != "," && value != ";" && value != "|" && value != "\t" && value != "tab") {
      return must(Tr("%1 must be one of , ; | or tab: %2"));
    }
    options.columns.separator = value == "tab" ? '\t' : value[0];
  } else if (value.empty()) {
    // Tested ahead of the column options so that they share it: an empty geometry counts as none
    // chosen in WindowAnswer().
    return BadArgument(Fill(Tr("%1 must name a column"), {name}));
  } else if (option == "--geometry") {
    options.columns.geometry = value;
  } else if (option == "--x") {
    options.columns.x = value;
  } else if (option == "--y") {
    options.columns.y = value;
  } else {
    // Takes whatever name is left, so a new option with a value needs its own branch above or it
    // would set the name column.
    options.columns.name = value;
  }
  return {};
}

// Whether `option` is one of nearest's that take a value, as the table of the commands says.
bool TakesValue(std::string_view option) {
  const OptionDef* def = FindOption(*FindCommandDef("nearest"), option);
  return def != nullptr && !def->value.empty();
}

}  // namespace

Result<NearestOptions> ScanNearestOptions(const std::vector<std::string_view>& args) {
  NearestOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      options.operands.insert(options.operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (!IsOption(arg)) {
      // Operands are views into the caller's text, which must outlive the result.
      options.operands.push_back(arg);
      continue;
    }
    if (arg == "--strict") {
      options.strict = true;
      continue;
    }
    if (arg == "--wkt") {
      options.wkt = true;
      continue;
    }
    if (arg == "--skip-invalid") {
      options.columns.skip_invalid = true;
      continue;
    }
    std::string_view value;
    // Kept apart from `value` so that "--x=" is refused as empty instead of taking the next
    // argument.
    bool joined = false;
    // Only the first "=" splits: "--x=a=b" gives the value "a=b", while "-k=5" stays whole.
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      joined = true;
    }
    if (!TakesValue(arg)) {
      return BadArgument(Fill(Tr("unknown option %1"), {args[i]}));
    }
    if (!joined) {
      if (i + 1 == args.size()) {
        return BadArgument(Fill(Tr("%1 needs a value"), {arg}));
      }
      // The next argument is taken whatever it looks like: "-o --strict" names a file "--strict".
      value = args[++i];
    }
    if (Error error = TakeValue(arg, value, options)) return error;
  }
  return options;
}

}  // namespace pointtool
