/*
 * Turns the arguments into NearestOptions in one pass from left to right, stopping at the first
 * problem. TakesValue tells which options carry a value, and TakeValue checks and stores it; a
 * repeated option overwrites the earlier one. Operands are only collected here, and their number
 * and meaning are left to the commands. They are views, so the text behind `args` must outlive the
 * result.
 */
#include "app/cli/nearest_options.h"

#include <cmath>
#include <string>

namespace pointtool {
namespace {

// Reads the value of `option` into `options`; the problem when it is no value it takes.
std::string TakeValue(std::string_view option, std::string_view value, NearestOptions& options) {
  const std::string name(option);
  if (option == "-k") {
    const Parsed<double> k = WholeNumberArgument(name, value, 4294967295.0);
    // Zero is a whole number but no count of neighbours, hence the second test; the cast below
    // sees only values from 1 up.
    if (!k.ok() || *k < 1) {
      return name + " must be a whole number from 1 to 4294967295: " + Quoted(value);
    }
    options.neighbours.k = static_cast<std::size_t>(*k);
  } else if (option == "--max-distance") {
    const Parsed<double> metres = NumberArgument(name, value);
    if (!metres.ok()) return metres.problem();
    // The negated form refuses NaN as well, while 0 passes.
    if (!(*metres >= 0)) return name + " must be a distance in metres, 0 or more: " + Quoted(value);
    options.neighbours.max_distance_m = *metres;
  } else if (option == "--metric") {
    if (value == "plane") {
      options.neighbours.metric = Metric::kPlane;
    } else if (value == "geodesic") {
      options.neighbours.metric = Metric::kGeodesic;
    } else {
      return name + " must be plane or geodesic: " + Quoted(value);
    }
  } else if (option == "--format" || option == "-f") {
    const std::optional<OutputFormat> format = OutputFormatByName(value);
    if (!format) return name + " must be text, csv, tsv, jsonl or geojson: " + Quoted(value);
    options.format = *format;
  } else if (option == "--input-format") {
    const std::optional<InputFormat> format = InputFormatByName(value);
    if (!format) return name + " must be lines, csv, tsv or geojson: " + Quoted(value);
    options.input_format = *format;
  } else if (value.empty()) {
    return name + " must name a column";
  } else if (option == "--x") {
    options.columns.x = value;
  } else if (option == "--y") {
    options.columns.y = value;
  } else {
    // Stands for --name without testing it, and relies on TakesValue to let nothing else through.
    // An option added to that list needs its own branch above, or its value would end up here.
    options.columns.name = value;
  }
  return {};
}

bool TakesValue(std::string_view option) {
  for (std::string_view known : {"-k", "--max-distance", "--metric", "--format", "-f",
                                 "--input-format", "--x", "--y", "--name"}) {
    if (option == known) return true;
  }
  return false;
}

}  // namespace

Parsed<NearestOptions> ScanNearestOptions(const std::vector<std::string_view>& args) {
  NearestOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      // The "--" itself is dropped: after it, "-k" is an operand like any other.
      options.operands.insert(options.operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (!IsOption(arg)) {
      options.operands.push_back(arg);
      continue;
    }
    // Compared before the split at "=", so "--strict=yes" does not match and ends as an unknown
    // option.
    if (arg == "--strict") {
      options.strict = true;
      continue;
    }
    std::string_view value;
    bool joined = false;
    // Split at the first "=", so "--name=a=b" gives the value "a=b". A short option is not split,
    // which makes "-k=5" unknown. `joined` keeps "--x=" apart from "--x": the former has an empty
    // value and does not take the next argument.
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      joined = true;
    }
    if (!TakesValue(arg)) {
      return Parsed<NearestOptions>::Problem("unknown option " + std::string(args[i]));
    }
    if (!joined) {
      if (i + 1 == args.size()) {
        return Parsed<NearestOptions>::Problem(std::string(arg) + " needs a value");
      }
      // Taken as it stands, even with a leading dash, and skipped by the loop: "--x --y" names the
      // column "--y".
      value = args[++i];
    }
    if (std::string problem = TakeValue(arg, value, options); !problem.empty()) {
      return Parsed<NearestOptions>::Problem(std::move(problem));
    }
  }
  return options;
}

}  // namespace pointtool
