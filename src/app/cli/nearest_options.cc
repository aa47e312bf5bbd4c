#include "app/cli/nearest_options.h"

#include <cmath>
#include <string>

#include "messages/messages.h"

namespace pointtool {
namespace {

// Reads the value of `option` into `options`; the problem when it is no value it takes.
std::string TakeValue(std::string_view option, std::string_view value, NearestOptions& options) {
  const std::string name(option);
  if (option == "-k") {
    const Parsed<double> k = WholeNumberArgument(name, value, 4294967295.0);
    if (!k.ok() || *k < 1) {
      return Fill(Tr("%1 must be a whole number from 1 to 4294967295: %2"), {name, Quoted(value)});
    }
    options.neighbours.k = static_cast<std::size_t>(*k);
  } else if (option == "--max-distance") {
    const Parsed<double> metres = NumberArgument(name, value);
    if (!metres.ok()) return metres.problem();
    if (!(*metres >= 0)) {
      return Fill(Tr("%1 must be a distance in metres, 0 or more: %2"), {name, Quoted(value)});
    }
    options.neighbours.max_distance_m = *metres;
  } else if (option == "--metric") {
    if (value == "plane") {
      options.neighbours.metric = Metric::kPlane;
    } else if (value == "geodesic") {
      options.neighbours.metric = Metric::kGeodesic;
    } else {
      return Fill(Tr("%1 must be plane or geodesic: %2"), {name, Quoted(value)});
    }
  } else if (option == "--format" || option == "-f") {
    const std::optional<OutputFormat> format = OutputFormatByName(value);
    if (!format) {
      return Fill(Tr("%1 must be text, csv, tsv, jsonl or geojson: %2"), {name, Quoted(value)});
    }
    options.format = *format;
  } else if (option == "--input-format") {
    const std::optional<InputFormat> format = InputFormatByName(value);
    if (!format) return Fill(Tr("%1 must be lines, csv, tsv or geojson: %2"), {name, Quoted(value)});
    options.input_format = *format;
  } else if (option == "-o") {
    if (value.empty()) return std::string(Tr("-o needs a file name"));
    options.output = value == "-" ? std::string() : std::string(value);
  } else if (option == "--separator") {
    if (value != "," && value != ";" && value != "|" && value != "\t" && value != "tab") {
      return Fill(Tr("%1 must be one of , ; | or tab: %2"), {name, Quoted(value)});
    }
    options.columns.separator = value == "tab" ? '\t' : value[0];
  } else if (value.empty()) {
    return Fill(Tr("%1 must name a column"), {name});
  } else if (option == "--geometry") {
    options.columns.geometry = value;
  } else if (option == "--x") {
    options.columns.x = value;
  } else if (option == "--y") {
    options.columns.y = value;
  } else {
    options.columns.name = value;
  }
  return {};
}

bool TakesValue(std::string_view option) {
  for (std::string_view known : {"-k", "--max-distance", "--metric", "--format", "-f",
                                 "--input-format", "--x", "--y", "--name", "--separator", "-o",
                                 "--geometry"}) {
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
      options.operands.insert(options.operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (!IsOption(arg)) {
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
    bool joined = false;
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      joined = true;
    }
    if (!TakesValue(arg)) {
      return Parsed<NearestOptions>::Problem(Fill(Tr("unknown option %1"), {args[i]}));
    }
    if (!joined) {
      if (i + 1 == args.size()) {
        return Parsed<NearestOptions>::Problem(Fill(Tr("%1 needs a value"), {arg}));
      }
      value = args[++i];
    }
    if (std::string problem = TakeValue(arg, value, options); !problem.empty()) {
      return Parsed<NearestOptions>::Problem(std::move(problem));
    }
  }
  return options;
}

}  // namespace pointtool
