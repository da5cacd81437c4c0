#pragma once
// The command handlers. Each takes the parsed options and returns the exit status: 0 on
// success, 2 after reporting a failure with fail().
#include "cli/common/options.hpp"

namespace cli {

int uploadInvoice(Options& options);
int uploadBatch(Options& options);
int uploadFolder(Options& options);
int downloadMetadata(Options& options);
int downloadInvoices(Options& options);
int visualizeInvoice(Options& options);
int visualizeUPO(Options& options);
// The journal's list of jobs; no key, nothing sent.
int history(Options& options);
// The profiles in the user's credential store (options.profile names the one to save or
// delete); nothing sent.
int profileSave(Options& options);
int profileDelete(Options& options);
int profileList(Options& options);
// Whether KSeF would take an invoice file or a ZIP batch, as far as this machine can tell; no
// key, nothing sent.
int checkInvoice(Options& options);
// --mail-save: the office's mail server (--smtp, --smtp-user, --mail-from) and its password.
int mailSave(Options& options);

}  // namespace cli
