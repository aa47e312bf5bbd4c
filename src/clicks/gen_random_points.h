// The click of Command4: the random point file "latlon.txt".
#pragma once

#include <string>

#include "form/form_ops.h"
#include "platform/env.h"
#include "progress/progress.h"
#include "random/rand01.h"

namespace pointtool {

// Disables Command4, then writes "latlon.txt" in the program directory with WriteRandomPoints:
// it creates the temporary file, and only then reads N from Text7 (the count is RecordCount of
// TextToNum(Text7)); for at least one record that fits into the space left, it reads the bounds
// once, Text3 to Text6 in that order (minimum and maximum longitude, minimum and maximum
// latitude, each by TextToNum), and writes the records. For N < 1 (also empty text or text
// without a number) it reads no bound and draws nothing. Then Command4 is enabled and the
// message "OK" is shown without an icon.
//
// On failure "latlon.txt" stays exactly as it was, `rand` is left as it was before the click,
// Command4 is enabled and one warning, PointsWarning of the error, names the file and the reason
// instead of "OK". Once `progress` is cancelled (the user cancelled, or the program is being
// ended) the click abandons the file as on a failure but shows no box.
//
// Never throws: running out of memory is a failure like those above. Only an exception from
// `form`'s own operations passes through, the file abandoned and the sequence put back, and
// Command4 is enabled before it does.
void GenRandomPoints(FormOps& form, RandState& rand, const Progress& progress = NoProgress(),
                     Env& env = DefaultEnv());

// The same, writing the file at `path` in place of "latlon.txt" in the program directory.
void GenRandomPointsTo(FormOps& form, RandState& rand, const std::string& path,
                       const Progress& progress = NoProgress(), Env& env = DefaultEnv());

}  // namespace pointtool
