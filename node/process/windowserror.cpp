#include "process/windowserror.h"

#include "common/underwine.h"

#include <windows.h>

namespace {

QString error_text(const char* what, DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n > 0 ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                            : QStringLiteral("error %1").arg(code);
    if (text)
        LocalFree(text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), message);
}

} // namespace

QString last_error(const char* what) {
    return error_text(what, GetLastError());
}

QString start_error() {
    const DWORD code = GetLastError();
    QString text = error_text("cannot start", code);
    // Wine gives this code when the new process ended in wine's own start-up, before any of
    // the program ran: it could not map its shared user data at the fixed address, say.
    if (code == ERROR_INTERNAL_ERROR && under_wine())
        return text + QStringLiteral(" (CreateProcess, error %1; under wine: the new process "
                                     "ended in wine's own start-up)")
                          .arg(code);
    return text + QStringLiteral(" (CreateProcess, error %1)").arg(code);
}
