/*
 * Builds one quoted command line from the argument list, opens a null input and starts the process
 * with an explicit list of the handles it may inherit. The caller gets the process id, or -1 with
 * a text in error, which is written without a null check.
 */
#include "childspawner.h"

#include "common/windowsargument.h"

#include <QDir>

#include <string>
#include <windows.h>

// Windows has no process groups: the job the dashboard puts the daemon in holds the child as
// well. The child inherits the daemon's output and error and a null input, nothing else.
long long ChildSpawner::spawn(const QStringList& args, QString* error) {
    if (args.isEmpty()) {
        *error = QStringLiteral("no program");
        return -1;
    }
    QString line = windows_argument(QDir::toNativeSeparators(args.first()));
    for (int i = 1; i < args.size(); ++i)
        line += QLatin1Char(' ') + windows_argument(args[i]);
    std::wstring command = line.toStdWString();

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    if (null_input == INVALID_HANDLE_VALUE) {
        *error = QStringLiteral("cannot open NUL (error %1)").arg(GetLastError());
        return -1;
    }
    HANDLE handles[3] = {null_input, GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE)};
    // A handle list must not name the same handle twice, or the start fails. With output and error
    // on one handle the count is 2, which leaves the third entry out.
    const DWORD count = handles[1] == handles[2] ? 2 : 3;
    SIZE_T size = 0;
    // This first call is expected to fail: it only reports how many bytes the list needs, so that
    // storage can be sized.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool ok = InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = handles[0];
    si.StartupInfo.hStdOutput = handles[1];
    si.StartupInfo.hStdError = handles[2];
    si.lpAttributeList = attributes;
    PROCESS_INFORMATION pi{};
    ok = ok &&
         UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr) &&
         CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &si.StartupInfo, &pi);
    // Read before the cleanup calls, which could overwrite it.
    const DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(null_input);
    if (!ok) {
        *error = QStringLiteral("error %1").arg(code);
        return -1;
    }
    // Closing these only gives up the daemon's references; the child runs on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return pi.dwProcessId;
}
