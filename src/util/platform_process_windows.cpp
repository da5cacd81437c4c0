// Windows side of a child run of this program: CreateProcessW of the program's own file, with
// pipes for its output and error and the null device for its input. The child gets a console of
// its own, hidden, so that its switch of the console's code page (and its putting it back)
// never touches the console of the run that started it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mutex>
#include <string>

#include <fmt/format.h>

#include "util/child_process.hpp"
#include "util/platform_windows_text.hpp"

namespace util {

namespace {

using platform::widen;

struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : h(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(h, other.h);
        return *this;
    }
    ~OwnedHandle() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

std::unexpected<Error> windowsFailure(std::string_view what) {
    return failure(fmt::format("{} a child run: Windows error {}", what, static_cast<unsigned long>(::GetLastError())));
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds a blank or a quote or
// is empty, its backslashes doubled only where a quote follows them.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The job of this run's children, made once: the system ends every process in it when the
// last handle to it closes, which it does when this process ends, however it ends (Ctrl+C, the
// console closed, Task Scheduler's End).
HANDLE childrenJob() {
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

std::wstring selfPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

}  // namespace

struct ChildProcess::Handles {
    OwnedHandle process, out, err;
    bool waited = false;
    int status = 0;
};

Result<ChildProcess> ChildProcess::startSelf(const std::vector<std::string>& args) {
    // A child inherits every inheritable handle: the pipes of a child started at the same time
    // on another thread would stay open in this one, and that child's output would never end.
    // So children start one at a time, and the ends they inherit are closed here before the next.
    static std::mutex starting;
    const std::lock_guard lock(starting);
    const std::wstring self = selfPath();
    if (self.empty()) return windowsFailure("start");
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0)) return windowsFailure("start");
    OwnedHandle outR(outRead), outW(outWrite);
    if (!::CreatePipe(&errRead, &errWrite, &inherited, 0)) return windowsFailure("start");
    OwnedHandle errR(errRead), errW(errWrite);
    // Only the child's ends are inherited.
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    OwnedHandle nul(
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr));
    if (nul.h == INVALID_HANDLE_VALUE) return windowsFailure("start");

    std::wstring line = quoted(self);
    for (const auto& arg : args) line += L" " + quoted(widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.h;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    // Started held, so that it is in the job before it runs a single step.
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &info))
        return windowsFailure("start");
    // A system that refuses the job (an older one, inside a job of its own that allows none)
    // still runs the child; it then outlives a run that is ended from outside.
    if (const HANDLE job = childrenJob()) ::AssignProcessToJobObject(job, info.hProcess);
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    auto handles = std::make_unique<Handles>();
    handles->process = OwnedHandle(info.hProcess);
    handles->out = std::move(outR);
    handles->err = std::move(errR);
    return ChildProcess(HandlesPtr(handles.release(), dropHandles));
}

void ChildProcess::dropHandles(Handles* handles) noexcept { delete handles; }

Result<std::size_t> ChildProcess::read(Stream stream, char* buffer, std::size_t size) {
    const HANDLE h = stream == output ? handles_->out.h : handles_->err.h;
    DWORD n = 0;
    if (::ReadFile(h, buffer, static_cast<DWORD>(size), &n, nullptr)) return static_cast<std::size_t>(n);
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return windowsFailure("read");
}

void ChildProcess::stop() {
    if (!handles_->waited) ::TerminateProcess(handles_->process.h, 143);
}

Result<int> ChildProcess::wait() {
    if (handles_->waited) return handles_->status;
    if (::WaitForSingleObject(handles_->process.h, INFINITE) != WAIT_OBJECT_0) return windowsFailure("wait");
    DWORD code = 0;
    if (!::GetExitCodeProcess(handles_->process.h, &code)) return windowsFailure("wait");
    handles_->waited = true;
    handles_->status = static_cast<int>(code);
    return handles_->status;
}

}  // namespace util
