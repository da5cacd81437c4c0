#pragma once
// Guards for the files of a downloaded invoice archive: the KSeF numbers in _metadata.json
// come from outside and become file names, and two invoices of one run must never end up
// in one file.
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace output {

// The names of one run. A name is taken when it was handed out already, or when it is the
// extracted file of another invoice still waiting to be handled (that invoice lands there
// should the run end early), or when the caller's attempt finds something else in the way
// there (a file of an earlier run that holds another invoice, or one this program did not
// write). A taken name is not given again: the invoice gets its KSeF number before the
// extension instead ("abc-FV_1.pdf", then "abc-FV_1-<ksef>.pdf"), then a count after that
// ("abc-FV_1-<ksef>-2.pdf", "-3", ...); a file of no invoice gets the count alone ("x-2.txt").
// Each is shortened to fit one file name where needed. Names are compared without regard to
// letter case, because the target file systems do not tell "FV" from "fv".
class FileNameClaims {
public:
    // The extracted file of an invoice that is still to be handled.
    void waiting(const std::string& path);
    // A file that stays as it is for this run (an invoice saved by an earlier one).
    void keep(const std::string& path);
    // Puts the file at one free name: true when the name holds it now (moved there, or there
    // already with the same bytes), false when something else is in the way.
    using Attempt = std::function<util::Result<bool>(const std::string& path)>;
    // path ends with "." + extension (any or none for a file of no invoice, whose ksefNumber is
    // empty); ownPath is the invoice's own extracted file, which it may keep, and which is no
    // longer waiting afterwards. attempt (none: every name is free) is tried with each name
    // in turn that the run has not given yet; its error ends the search.
    util::Result<std::string> claim(const std::string& path, std::string_view ksefNumber, std::string_view extension,
                                    const std::string& ownPath = {}, const Attempt& attempt = {});

private:
    bool isTaken(const std::string& key) const;

    std::set<std::string> taken_;
    std::set<std::string> waiting_;
};

}  // namespace output
