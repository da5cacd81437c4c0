#pragma once
// Guards for the files of a downloaded invoice archive: the KSeF numbers in _metadata.json
// come from outside and become file names, and two invoices of one run must never end up
// in one file.
#include <set>
#include <string>
#include <string_view>

#include "cli/common/ksef_number.hpp"
#include "util/error.hpp"

namespace cli {

// The names handed out during one run. A name already handed out is not given again: the
// later invoice gets its KSeF number before the extension instead ("abc-FV_1.pdf", then
// "abc-FV_1-<ksef>.pdf"). Names are compared without regard to letter case, because the
// target file systems do not tell "FV" from "fv". Files of earlier runs are not known here
// and are replaced as before.
class RunFileNames {
public:
    // path ends with "." + extension; fails only when even the KSeF-number form is taken.
    util::Result<std::string> claim(const std::string& path, std::string_view ksefNumber, std::string_view extension);

private:
    std::set<std::string> taken_;
};

}  // namespace cli
