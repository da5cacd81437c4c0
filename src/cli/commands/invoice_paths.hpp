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

// The names of one run. A name is taken when it was handed out already, or when it is the
// extracted file of another invoice still waiting to be handled (renaming over it would lose
// that invoice). A taken name is not given again: the invoice gets its KSeF number before the
// extension instead ("abc-FV_1.pdf", then "abc-FV_1-<ksef>.pdf"), shortened to fit one file
// name where needed. Names are compared without regard to letter case, because the target
// file systems do not tell "FV" from "fv". Files of earlier runs are not known here and are
// replaced as before.
class RunFileNames {
public:
    // The extracted file of an invoice that is still to be handled.
    void waiting(const std::string& path);
    // path ends with "." + extension; ownPath is the invoice's own extracted file, which it may
    // keep, and which is no longer waiting afterwards. Fails only when even the KSeF-number
    // form is taken.
    util::Result<std::string> claim(const std::string& path, std::string_view ksefNumber, std::string_view extension,
                                    const std::string& ownPath = {});

private:
    bool isTaken(const std::string& key) const;

    std::set<std::string> taken_;
    std::set<std::string> waiting_;
};

}  // namespace cli
