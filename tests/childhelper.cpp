// A child for the process tests, with no library of its own. Its first argument says what
// to do:
//   args ARG...  prints each further argument as the hex of its UTF-8 bytes, one per line,
//                as the platform hands them over (CommandLineToArgvW on Windows)
//   output       "out" on standard output, then "err" on standard error
//   stdin        reads standard input to its end and prints how many bytes came
//   sleep        prints "ready", then waits to be ended
//   exit N       ends with status N
//   print TEXT   prints TEXT with no line end
//   leftover TEXT [sleep]
//                starts a process of its own that holds standard output and ignores the
//                terminate request ("hold" mode), prints TEXT with no line end, then ends with
//                status 0, or with sleep waits to be ended
//   env NAME     prints the value of the environment variable NAME
//   fds          prints "fds" and the number of each open descriptor (not on Windows)
//   detach       forks; the copy leaves the group and session, prints "ready" and waits to be
//                ended, while the process that was started exits 0 (not on Windows)
//   lines N MS   prints the lines 1 to N, MS milliseconds apart
//   spawn THEN   starts itself as "tick" on the same output and prints "child PID", then
//                "sleep"s, or ends with 0 when THEN is "exit"
//   tick         prints "tick" every 20 ms, forever
//   console      prints "console yes" if it has a console, else "console no"
// Started with arguments that name no mode, as when it stands in for the node's daemon, it
// takes its arguments from the environment variable CHILDHELPER, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void put(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const auto n = ::write(fd, s.data() + done, static_cast<unsigned>(s.size() - done));
        if (n <= 0)
            std::exit(120);
        done += static_cast<size_t>(n);
    }
}

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &s[0], size, nullptr, nullptr);
        s.resize(static_cast<size_t>(size) - 1);
        out.push_back(s);
    }
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

void pause_ms(int ms) {
#ifdef _WIN32
    Sleep(static_cast<DWORD>(ms));
#else
    ::usleep(static_cast<useconds_t>(ms) * 1000);
#endif
}

// This program again, in the given mode, on the same output; its process id, or -1.
long long start_self(const char* self, const char* mode) {
#ifdef _WIN32
    (void)self;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" ";
    for (const char* c = mode; *c; ++c)
        command += static_cast<wchar_t>(*c);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return pi.dwProcessId;
#else
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
#endif
}

std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

[[noreturn]] void sleep_forever() {
    for (;;) {
#ifdef _WIN32
        Sleep(1000);
#else
        ::sleep(1);
#endif
    }
}

// Starts a process that holds this one's standard output until it is killed.
void start_hold() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" hold";
    HANDLE out = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &out,
                    0, TRUE, DUPLICATE_SAME_ACCESS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        std::exit(121);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
#else
    const pid_t pid = ::fork();
    if (pid < 0)
        std::exit(121);
    if (pid == 0) {
        std::signal(SIGTERM, SIG_IGN);
        sleep_forever();
    }
#endif
}

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> out{"childhelper"};
    std::string rest = text;
    for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
        out.push_back(rest.substr(0, end));
    out.push_back(rest);
    return out;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#endif
    std::vector<std::string> args = arguments(argc, argv);
    if (args.size() > 1 && args[1].rfind("-", 0) == 0 && std::getenv("CHILDHELPER"))
        args = lines_of(std::getenv("CHILDHELPER"));
    const std::string mode = args.size() > 1 ? args[1] : std::string();
    if (mode == "args") {
        for (size_t i = 2; i < args.size(); ++i)
            put(1, hex(args[i]) + "\n");
        return 0;
    }
    if (mode == "output") {
        put(1, "out\n");
        put(2, "err\n");
        return 0;
    }
    if (mode == "stdin") {
        char buffer[4096];
        long long total = 0;
        for (;;) {
            const auto n = ::read(0, buffer, sizeof buffer);
            if (n <= 0)
                break;
            total += n;
        }
        put(1, "stdin " + std::to_string(total) + "\n");
        return 0;
    }
    if (mode == "sleep") {
        put(1, "ready\n");
        sleep_forever();
    }
    if (mode == "hold")
        sleep_forever();
    if (mode == "print" && args.size() > 2) {
        put(1, args[2]);
        return 0;
    }
    if (mode == "leftover" && args.size() > 2) {
        start_hold();
        put(1, args[2]);
        if (args.size() > 3 && args[3] == "sleep")
            sleep_forever();
        return 0;
    }
#ifndef _WIN32
    if (mode == "fds") {
        std::string out = "fds";
        for (int fd = 0; fd < 1024; ++fd)
            if (::fcntl(fd, F_GETFD) >= 0)
                out += " " + std::to_string(fd);
        put(1, out + "\n");
        return 0;
    }
    if (mode == "detach") {
        int ready[2];
        if (::pipe(ready) != 0)
            return 121;
        const pid_t pid = ::fork();
        if (pid > 0) {
            ::close(ready[1]);
            char byte;
            (void)!::read(ready[0], &byte, 1); // end of file once the copy is ready
            return 0;
        }
        ::setsid();
        put(1, "ready\n");
        ::close(ready[1]);
        for (;;)
            ::sleep(1);
    }
#endif
    if (mode == "env" && args.size() > 2) {
        const char* value = std::getenv(args[2].c_str());
        put(1, std::string(value ? value : "(unset)") + "\n");
        return 0;
    }
    if (mode == "lines" && args.size() > 3) {
        const int n = std::atoi(args[2].c_str());
        for (int i = 1; i <= n; ++i) {
            put(1, std::to_string(i) + "\n");
            pause_ms(std::atoi(args[3].c_str()));
        }
        return 0;
    }
    if (mode == "spawn" && args.size() > 2) {
        const long long child = start_self(argv[0], "tick");
        if (child < 0)
            return 121;
        put(1, "child " + std::to_string(child) + "\n");
        if (args[2] == "exit")
            return 0;
        sleep_forever();
    }
    if (mode == "tick") {
        for (;;) {
            put(1, "tick\n");
            pause_ms(20);
        }
    }
    if (mode == "console") {
#ifdef _WIN32
        put(1, GetConsoleCP() != 0 ? "console yes\n" : "console no\n");
#else
        put(1, "console no\n");
#endif
        return 0;
    }
    if (mode == "exit" && args.size() > 2)
        return std::atoi(args[2].c_str());
    put(2, "childhelper: unknown mode\n");
    return 125;
}
