/*
 * Checks how a map's command line is turned into a MapRequest or a usage error. Each test passes
 * an argument list to Parse, which unwraps the Result into an optional and puts the error's words
 * in the caller's string. Accepted lists are then compared field by field, and refused ones by a
 * fragment of their message.
 */
#include "map/map_arguments.h"

#include <gtest/gtest.h>

namespace pointtool {
namespace {

// The request, or nothing with `error` the usage error's words.
std::optional<MapRequest> Parse(const std::vector<std::string>& args, std::string& error) {
  Result<MapRequest> request = ParseMapArguments(args);
  if (request.ok()) return std::move(request).value();
  // EXPECT rather than ASSERT, since a gtest ASSERT returns void and this function returns a
  // value; the message is handed on even when the code is wrong.
  EXPECT_TRUE(request.error().Is(ErrorCode::kBadArgument));
  error = request.error().detail();
  return std::nullopt;
}

TEST(MapArgumentsTest, ReadsEveryOptionInEitherForm) {
  std::string error;
  // Mixes "--name value" with "--name=value" and puts the file between options, so neither
  // spelling nor position may matter.
  const std::optional<MapRequest> request =
      Parse({"--point", "121.5,31.2", "--segment=1,1,3,-3.5", "--box", "100,130,20,50", "list.txt",
             "-o", "out.SVG", "--size=640x480"},
            error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(*request->point, (Point{121.5, 31.2}));
  EXPECT_EQ(*request->segment, (Segment{{1, 1}, {3, -3.5}}));
  // The box is read as x1,x2,y1,y2: from 100,130,20,50 the second number is x2 and the third y1.
  EXPECT_EQ(request->box->x2, 130);
  EXPECT_EQ(request->box->y1, 20);
  EXPECT_EQ(request->file, "list.txt");
  EXPECT_EQ(request->out, "out.SVG");
  EXPECT_EQ(request->width, 640);
  EXPECT_EQ(request->height, 480);
  // With only an output given, the size falls back to 1200 by 800, the point stays unset and the
  // file is an empty string, not an error.
  const std::optional<MapRequest> plain = Parse({"-o", "m.png"}, error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 1200);
  EXPECT_EQ(plain->height, 800);
  EXPECT_FALSE(plain->point);
  EXPECT_TRUE(plain->file.empty());
}

// The kind of file by --format, else by the output's ending.
TEST(MapArgumentsTest, TakesTheFormatFromTheOptionOrTheEnding) {
  struct Case {
    std::vector<std::string> args;
    MapFormat format;
  };
  // Endings count in either letter case. "/dev/stdout" and "map" have no ending to go by, and in
  // the last case --format wins over a .png that disagrees.
  const Case cases[] = {
      {{"-o", "m.PNG"}, MapFormat::kPng},
      {{"-o", "m.svg"}, MapFormat::kSvg},
      {{"-o", "m.Pdf"}, MapFormat::kPdf},
      {{"-o", "/dev/stdout", "--format", "svg"}, MapFormat::kSvg},
      {{"--format=pdf", "-o", "map"}, MapFormat::kPdf},
      {{"-o", "m.png", "--format", "svg"}, MapFormat::kSvg},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<MapRequest> request = Parse(c.args, error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->format, c.format) << c.args[1];
  }
}

TEST(MapArgumentsTest, RefusesAnythingButNumbersAndOneOfEach) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // 1e999 is refused because it overflows a double, whose largest value is about 1.8e308. A
  // repeated option is refused even with the same value, and also when its two spellings differ,
  // as with --format.
  const Case cases[] = {
      {{"--point", "1,x", "-o", "m.png"}, "--point wants"},
      {{"--point", "1", "-o", "m.png"}, "--point wants"},
      {{"--point", "1,2,3", "-o", "m.png"}, "--point wants"},
      {{"--point", "1,2 ", "-o", "m.png"}, "--point wants"},
      {{"--point", "+1,2", "-o", "m.png"}, "--point wants"},
      {{"--point", "inf,2", "-o", "m.png"}, "--point wants"},
      {{"--point", "1e999,2", "-o", "m.png"}, "--point wants"},
      {{"--point", "1,2", "--point", "1,2", "-o", "m.png"}, "twice"},
      {{"--segment", "1,2,3", "-o", "m.png"}, "--segment wants"},
      {{"--box", "1,2,3,4,5", "-o", "m.png"}, "--box wants"},
      {{"--size", "1200", "-o", "m.png"}, "--size wants"},
      {{"--size", "0x800", "-o", "m.png"}, "--size wants"},
      {{"--size", "1200x", "-o", "m.png"}, "--size wants"},
      {{"--size", "99999x800", "-o", "m.png"}, "--size wants"},
      {{"--size", "12.5x800", "-o", "m.png"}, "--size wants"},
      {{"-o", "m.jpg"}, "must end in .png, .svg or .pdf"},
      {{"list.txt"}, "no output file"},
      {{"-o"}, "needs a value"},
      {{"a.txt", "b.txt", "-o", "m.png"}, "more than one FILE"},
      {{"-", "-o", "m.png"}, "FILE must be a file"},
      {{"--colour", "red", "-o", "m.png"}, "unknown option '--colour'"},
      {{"-o", "/dev/stdout", "--format", "jpg"}, "--format wants"},
      {{"-o", "/dev/stdout", "--format", "x.png"}, "--format wants"},
      {{"-o", "m.png", "--format", "svg", "--format=pdf"}, "twice"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so words left by an earlier refusal cannot satisfy the search below; if
    // a list is wrongly accepted it stays empty and that check fails too.
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.args[0] << " " << c.args[1];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace pointtool
