#pragma once
// Guards for the files of a downloaded invoice archive: the KSeF numbers in _metadata.json
// come from outside and become file names, and two invoices of one run must never end up
// in one file.
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "cli/common/ksef_number.hpp"
#include "util/error.hpp"

namespace cli {

// The names of one run. A name is taken when it was handed out already, or when it is the
// extracted file of another invoice still waiting to be handled (renaming over it would lose
// that invoice), or when the caller finds a file in the way there (one of an earlier run
// that holds another invoice, or one this program did not write). A taken name is not given
// again: the invoice gets its KSeF number before the extension instead ("abc-FV_1.pdf", then
// "abc-FV_1-<ksef>.pdf"), shortened to fit one file name where needed. Names are compared
// without regard to letter case, because the target file systems do not tell "FV" from "fv".
class RunFileNames {
public:
    // The extracted file of an invoice that is still to be handled.
    void waiting(const std::string& path);
    // A file that stays as it is for this run (an invoice saved by an earlier one).
    void keep(const std::string& path);
    // Whether a file in the way occupies a name.
    using Occupied = std::function<bool(const std::string& path)>;
    // path ends with "." + extension; ownPath is the invoice's own extracted file, which it may
    // keep, and which is no longer waiting afterwards. Fails only when even the KSeF-number
    // form is taken.
    util::Result<std::string> claim(const std::string& path, std::string_view ksefNumber, std::string_view extension,
                                    const std::string& ownPath = {}, const Occupied& occupied = {});

private:
    bool isTaken(const std::string& key) const;

    std::set<std::string> taken_;
    std::set<std::string> waiting_;
};

}  // namespace cli
