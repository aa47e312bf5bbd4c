/*
 * Holds the command line's commands, options and operands as constant data, from which the help
 * and the usage lines are made. Small arrays of options and operands come first, because the rows
 * of kCommands and kProgram are built from them at compile time. RunCommandLine finds a row with
 * FindCommandDef and hands it to CommandHelpText. Texts marked N_() stay untranslated here and
 * pass through Tr() only when the help is made. The pointers and references handed out lead to
 * static data and stay valid for the whole run.
 */
#include "app/cli/command_table.h"

#include <array>

#include "known_point/known_point.h"
#include "messages/messages.h"
#include "randpoints/point_defaults.h"

namespace pointtool {
namespace {

// Every command's own -h, --help.
constexpr OptionDef kHelp{"-h", "--help", "", ValueKind::kNone, "", N_("show this help")};
// "--" ends the options of a command whose operands may start with "-".
constexpr OptionDef kEndOfOptions{"", "--", "", ValueKind::kNone, "",
                                   N_("what follows is no option (a P or a file name that "
                                      "starts with \"-\")")};

// Word lists are separated by single spaces. The help of --format and --input-format names the
// same words by hand, so a format added here has to be added there too.
constexpr std::string_view kOutputFormats = "text csv tsv jsonl geojson";
constexpr std::string_view kInputFormats = "lines csv tsv geojson";

// Options of the program itself, reached through ProgramDef(); FindCommandDef does not look at
// them.
constexpr std::array kProgramOptions{
    OptionDef{"-h", "--help", "", ValueKind::kNone, "", N_("show the usage and this help")},
    OptionDef{"-V", "--version", "", ValueKind::kNone, "", N_("show the version")},
    OptionDef{"", "--dir", "DIR", ValueKind::kFolder, "",
               N_("the folder of temp.txt and latlon.txt")},
};
constexpr std::array kProgramOperands{
    OperandDef{"FILE", ValueKind::kFile, true, OperandUse::kBoth, ""},
};

// The order here is the order of the rows in the help. --batch has to be spelled like the switch
// name in this command's row of kCommands, since UsageForm compares the two to avoid naming it
// twice. --x has an empty help on purpose and must stay directly before --y, whose row it shares.
// The word list of --separator holds only "tab", while its help also names , ; and |, so a word
// list need not be the full set of values.
constexpr std::array kNearestOptions{
    OptionDef{"", "--batch", "", ValueKind::kNone, "", N_("answer every point of QUERIES")},
    OptionDef{"-k", "", "K", ValueKind::kText, "",
               N_("the K nearest records, nearest first (default 1)")},
    OptionDef{"", "--max-distance", "M", ValueKind::kText, "",
               N_("only records at most M metres away")},
    OptionDef{"", "--metric", "METRIC", ValueKind::kWords, "plane geodesic",
               N_("plane (default: degrees times 111319.9338 m) or geodesic (the\n"
                  "distance on the WGS84 ellipsoid and the azimuth at the query)")},
    OptionDef{"-f", "--format", "FMT", ValueKind::kWords, kOutputFormats,
               N_("text (default), csv, tsv, jsonl or geojson")},
    OptionDef{"", "--wkt", "", ValueKind::kNone, "",
               N_("lead each row of csv and tsv with the query's point as WKT, so\n"
                  "that GDAL and QGIS read the rows as points without options")},
    OptionDef{"-o", "", "FILE", ValueKind::kFile, "",
               N_("write the results to FILE, replacing it only once all are written\n"
                  "(\"-\" for standard output, the default)")},
    OptionDef{"", "--input-format", "FMT", ValueKind::kWords, kInputFormats,
               N_("lines, csv, tsv or geojson for every input (default: by each file's\n"
                  "name: .csv, .tsv or .tab, .geojson, .json, .geojsonl, .geojsons or\n"
                  ".ndjson; lines otherwise, or tsv when its first line has tabs and\n"
                  "no comma); a file with a NUL byte near its start is refused")},
    OptionDef{"", "--separator", "C", ValueKind::kWords, "tab",
               N_("the separator of a table: , ; | or tab (default: the one that its\n"
                  "header holds most; with ; a decimal comma in a coordinate is read)")},
    OptionDef{"", "--x", "COL", ValueKind::kText, "", ""},
    OptionDef{"", "--y", "COL", ValueKind::kText, "",
               N_("the columns of longitude and latitude of a table (default: found by\n"
                  "name: lon, lng, long, longitude, x, 经度; lat, latitude, y, 纬度)")},
    OptionDef{"", "--geometry", "COL", ValueKind::kText, "",
               N_("a column of WKT points, POINT (x y) (default without --x and --y\n"
                  "found: WKT, geometry, geom, the_geom); lon and lat follow it out")},
    OptionDef{"", "--skip-invalid", "", ValueKind::kNone, "",
               N_("leave out rows with empty coordinates and features without a\n"
                  "geometry, telling how many on standard error, instead of failing")},
    OptionDef{"", "--name", "COL", ValueKind::kText, "",
               N_("the column or property of the names (default: name, 名称, title)")},
    OptionDef{"", "--strict", "", ValueKind::kNone, "",
               N_("fail on point list lines without a number in field 1 or 2 (a header,\n"
                  "a comment, a blank line) instead of reading them as 0")},
    kHelp,
    kEndOfOptions,
};
// The use of each operand picks the usage line it appears in: the plain form ends in "P [FILE]",
// the --batch form in "QUERIES [FILE]". The list of operands in the help shows all three either
// way.
constexpr std::array kNearestOperands{
    OperandDef{"P", ValueKind::kText, false, OperandUse::kPlain,
                N_("longitude,latitude in decimal degrees, as 121.47,31.23")},
    OperandDef{"QUERIES", ValueKind::kFile, false, OperandUse::kSwitched,
                N_("the query points, in any of the formats of FILE")},
    OperandDef{"FILE", ValueKind::kFile, true, OperandUse::kBoth,
                N_("the records: a point list, \"longitude,latitude,name\" a line, a CSV or TSV\n"
                   "table with a header, or GeoJSON points; \"-\" reads standard input;\n"
                   "by default temp.txt in the program directory")},
};

// The defaults come from the constants of point_defaults.h and take the place of %1 in the help.
// An option with an empty fill skips that step, so a %1 in its help would be printed as it stands.
constexpr std::array kPointsOptions{
    OptionDef{"-n", "", "N", ValueKind::kText, "",
               N_("how many points, a whole number (default %1)"), kDefaultPointCount},
    OptionDef{"", "--box", "X1,X2,Y1,Y2", ValueKind::kText, "",
               N_("the box: longitudes X1 to X2, latitudes Y1 to Y2 (default\n%1)"),
               kDefaultPointBox},
    OptionDef{"-o", "", "FILE", ValueKind::kFile, "",
               N_("the file to write, \"-\" for standard output (default latlon.txt in\n"
                  "the program directory)")},
    kHelp,
};

// A point west of Greenwich, such as -70.5,40, starts with "-", which is why "--" is offered. The
// usage line becomes "pointtool foot [--] P SEGMENT".
constexpr std::array kFootOptions{kHelp, kEndOfOptions};
constexpr std::array kFootOperands{
    OperandDef{"P", ValueKind::kText, false, OperandUse::kBoth,
                N_("longitude,latitude in decimal degrees")},
    OperandDef{"SEGMENT", ValueKind::kText, false, OperandUse::kBoth,
                N_("its two ends, x1,y1,x2,y2")},
};

// The same two values stand in the value name "0.1|1" and in the help of --spread; change them
// together.
constexpr std::string_view kSpreads = "0.1 1";
// SpreadName() has to be usable at compile time for this constexpr array. The default of -n is
// plain text here, not taken from a constant, so it doesn't follow a change made elsewhere.
constexpr std::array kKnownOptions{
    OptionDef{"", "--spread", "0.1|1", ValueKind::kWords, kSpreads,
               N_("the side of the square the points lie in, in degrees: 0.1 from\n"
                  "121.4,31.2, 1 from 121,31 (default %1)"),
               SpreadName(kDefaultSpread)},
    OptionDef{"-n", "", "K", ValueKind::kText, "",
               N_("how many points, a whole number (default %1)"), "1"},
    kHelp,
};

constexpr std::array kSegmentOptions{
    OptionDef{"-n", "", "K", ValueKind::kText, "",
               N_("how many segments, a whole number (default %1)"), "1"},
    kHelp,
};

// These help texts lack the N_() mark; the row "map" sets help_elsewhere, so RunCommandLine never
// prints help from them. The last value of -o marks it as required, and the empty string before it
// is the unused fill. UsageForm thus writes "-o OUT" without brackets, but "[--size WxH]" with
// them.
constexpr std::array kMapOptions{
    OptionDef{"", "--point", "P", ValueKind::kText, "", "the point P and its nearest record"},
    OptionDef{"", "--segment", "SEGMENT", ValueKind::kText, "",
               "the segment and the foot of the perpendicular from P"},
    OptionDef{"", "--box", "X1,X2,Y1,Y2", ValueKind::kText, "", "the box of random points"},
    OptionDef{"-o", "", "OUT", ValueKind::kFile, "", "the map to write, .png, .svg or .pdf", "",
               true},
    OptionDef{"", "--format", "FMT", ValueKind::kWords, "png svg pdf",
               "png, svg or pdf, where OUT's ending does not say"},
    OptionDef{"", "--size", "WxH", ValueKind::kText, "", "its size in pixels"},
    kHelp,
};
constexpr std::array kMapOperands{
    OperandDef{"FILE", ValueKind::kFile, true, OperandUse::kBoth, ""},
};

// Kept out of kCommands, so CommandDefs() doesn't list it and an empty name finds no command.
constexpr CommandDef kProgram{"", "", false, kProgramOperands, kProgramOptions, "", 23};

// Each about text and each epilogue in use breaks its lines by hand and ends in LF, as
// CommandHelpText adds none after them. The number is the column where the option help starts: 13
// for "foot" leaves one space after "  -h, --help" (12), while 23 leaves three after "
// --input-format FMT" (20). A new row also needs a branch in RunCommandLine, which passes a
// command it doesn't name, as "known" and "segment" now, to DrawCommand.
constexpr std::array kCommands{
    CommandDef{"nearest",
                N_("The record of the point list FILE nearest to the point P: its name, "
                   "coordinates, distance\nin metres on the plane and direction, on one line. "
                   "With --batch, the same for every point\nof QUERIES, each line led by the "
                   "query's name, in the order of QUERIES.\n"),
                true, kNearestOperands, kNearestOptions,
                N_("The table formats have the query's own columns, then rank, nearest_name, "
                   "nearest_lon,\nnearest_lat, the record's other columns as nearest_COLUMN, "
                   "distance_m, bearing_deg (0 to\n360, clockwise from north) and direction; a "
                   "query without a record within --max-distance\ngets one row with these "
                   "empty (null in JSON), and no line in the text format. A query's\nown column "
                   "of one of these names (an output read back in) takes the prefix query_, so\n"
                   "that no name stands twice.\n"),
                23, "--batch"},
    CommandDef{"points",
                N_("Writes N random points in the box, \"longitude,latitude,name\" a line, to "
                   "FILE, replacing\nit only once every point is written.\n"),
                false, {}, kPointsOptions, "", 23},
    CommandDef{"foot",
                N_("The foot of the perpendicular from the point P to the line through "
                   "SEGMENT, whether it\nlies on the segment, and the distance in metres on "
                   "the plane.\n"),
                false, kFootOperands, kFootOptions, "", 13},
    CommandDef{"known", N_("K known points P, one a line, as the window's first K clicks draw "
                            "them.\n"),
                false, {}, kKnownOptions, "", 19},
    CommandDef{"segment", N_("K segments, x1,y1,x2,y2 a line, as the window's first K clicks "
                              "draw them.\n"),
                false, {}, kSegmentOptions, "", 19},
    CommandDef{"map", "a map of them as PNG, SVG or PDF", false, kMapOperands, kMapOptions, "", 23,
                "", true},
};

}  // namespace

const CommandDef& ProgramDef() { return kProgram; }

std::span<const CommandDef> CommandDefs() { return kCommands; }

// Matches the whole name, case included, and gives nullptr for an unknown one. "map" is found like
// the others, so a caller that runs commands has to look at help_elsewhere as well, as
// RunCommandLine does.
const CommandDef* FindCommandDef(std::string_view name) {
  for (const CommandDef& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The name is compared with its dashes and without a value: "-k" is found in "nearest", "k" and
// "-k=3" are not. The result points into the command's own options.
const OptionDef* FindOption(const CommandDef& command, std::string_view name) {
  for (const OptionDef& option : command.options) {
    // Many options leave one of their two names empty. Without the check for an empty name, ""
    // would match the first of them, --batch in "nearest".
    if (!name.empty() && (option.short_name == name || option.long_name == name)) return &option;
  }
  return nullptr;
}

}  // namespace pointtool
