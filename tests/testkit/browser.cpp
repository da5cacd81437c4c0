#include "testkit/browser.hpp"

#include <vector>

#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"

namespace testkit {

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kPdfToText = "/usr/bin/pdftotext";

// Chromium headless, with a profile of its own in dir; as root it runs only without its sandbox.
ProcessResult chromium(const ScratchDir& dir, std::vector<std::string> what, const std::string& path) {
    std::vector<std::string> argv{kChromium,
                                  "--headless",
                                  "--no-sandbox",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--disable-dev-shm-usage",
                                  "--user-data-dir=" + (dir / "profile"),
                                  "--no-pdf-header-footer"};
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back("file://" + path);
    return runProcess(argv);
}

std::string why(const char* program, const ProcessResult& r) {
    if (r.status < 0) return std::string("browser: ") + program + " did not start (scripts/install-deps --browser)";
    return std::string("browser: ") + program + " ended with " + std::to_string(r.status) + ": " + r.err;
}

// Each line with its runs of blanks (no-break spaces too) made one space and trimmed; lines
// left empty dropped.
std::string collapsed(const std::string& text) {
    std::string out, line;
    bool blank = false;
    const auto endLine = [&] {
        if (!line.empty()) out += line + "\n";
        line.clear();
        blank = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\f') {
            endLine();
            continue;
        }
        const bool nbsp = text.compare(i, 2, "\u00a0") == 0;
        if (nbsp || text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            blank = true;
            i += nbsp;
            continue;
        }
        if (blank && !line.empty()) line += ' ';
        blank = false;
        line += text[i];
    }
    endLine();
    return out;
}

}  // namespace

std::string printedText(const std::string& path) {
    ScratchDir dir;
    const std::string pdf = dir / "page.pdf";
    if (const auto r = chromium(dir, {"--print-to-pdf=" + pdf}, path); r.status != 0) return why(kChromium, r);
    const auto text = runProcess({kPdfToText, "-layout", "-enc", "UTF-8", pdf, "-"});
    if (text.status != 0) return why(kPdfToText, text);
    return collapsed(text.out);
}

std::string screenshot(const std::string& path, const std::string& png, int width, int height) {
    ScratchDir dir;
    const auto r = chromium(
        dir, {"--screenshot=" + png, "--window-size=" + std::to_string(width) + "," + std::to_string(height)}, path);
    return r.status == 0 ? std::string() : why(kChromium, r);
}

}  // namespace testkit
