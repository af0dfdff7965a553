/*
 * Replaces a file through a temporary one that is created with an access list for the current
 * user. The list is built first, as text from the user's SID, and handed to CreateFileW, so the
 * file has it from the moment it exists. Only a completely written and closed file is moved over
 * the target. Each failure ends in a system message in *error, and the temporary file is deleted
 * if it had been created.
 */
#include "privatefile.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <string>

#include <windows.h>

#include <sddl.h>

namespace {

// The system allocates the text and stores its address through the cast pointer, so it is freed
// here after copying. trimmed() takes off the line end that system messages carry. A code without
// a message comes out as, say, "error 1234".
QString error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = n > 0 ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                                  : QStringLiteral("error %1").arg(code);
    if (text)
        LocalFree(text);
    return message;
}

// Lets unique_ptr own memory that the Windows API allocated with LocalAlloc, as the descriptor
// conversion does.
struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// "D:P(A;;FA;;;<user>)": full access for the current user, nothing inherited, nobody else.
std::unique_ptr<void, LocalDeleter> owner_only_descriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // Called without a buffer, this is expected to fail and only reports in size how many bytes
    // the second call needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> user(new char[size]);
    wchar_t* sid = nullptr;
    const bool got =
        GetTokenInformation(token, TokenUser, user.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid);
    CloseHandle(token);
    if (!got)
        return nullptr;
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    // The string form of the SID has been copied into sddl by now.
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalDeleter>(descriptor);
}

bool write_all(HANDLE file, const QByteArray& content) {
    const char* data = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        DWORD n = 0;
        // WriteFile counts in a DWORD, so the 64-bit length is cut into pieces of at most 1 MiB.
        // The loop advances by what was really written, n.
        if (!WriteFile(file, data, static_cast<DWORD>(std::min<qint64>(left, 1 << 20)), &n,
                       nullptr))
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

bool PrivateFile::write(const QString& path, const QByteArray& content, QString* error) {
    const std::wstring final_path = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring temp_path = final_path + L".tmp";
    const auto descriptor = owner_only_descriptor();
    if (!descriptor) {
        *error = error_text(GetLastError());
        return false;
    }
    // This only points at the descriptor, which must therefore live until CreateFileW has
    // returned. FALSE keeps child processes from inheriting the handle.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // The access list applies to a new file only, so a stale one from an earlier run goes.
    DeleteFileW(temp_path.c_str());
    // CREATE_NEW fails if the name exists again, so a file with some other access list is never
    // taken over. The share mode of 0 keeps others from opening it during the write.
    const HANDLE file = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = error_text(GetLastError());
        return false;
    }
    // The error is read before CloseHandle, which could replace it.
    DWORD code = write_all(file, content) ? ERROR_SUCCESS : GetLastError();
    // Closed before the move, since a file held open without sharing can't be renamed.
    CloseHandle(file);
    if (code == ERROR_SUCCESS &&
        !MoveFileExW(temp_path.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING))
        code = GetLastError();
    if (code != ERROR_SUCCESS) {
        *error = error_text(code);
        DeleteFileW(temp_path.c_str());
        return false;
    }
    return true;
}
