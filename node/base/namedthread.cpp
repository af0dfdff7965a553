#include "base/namedthread.h"

#include "base/tsanannotations.h"

#include <QThread>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Qt names its threads for the system on Linux only; Windows 10 has a call of its own, looked
// up at run time so that older Windows still run the program.
void show_thread_name(const QString& name) {
#ifdef Q_OS_WIN
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set)
        set(GetCurrentThread(), reinterpret_cast<const wchar_t*>(name.utf16()));
#else
    Q_UNUSED(name);
#endif
}

} // namespace

QThread* start_named_thread(const QString& name, std::function<void()> body) {
    QThread* thread = QThread::create([body = std::move(body), name] {
        show_thread_name(name);
        body();
        happens_before(QThread::currentThread());
    });
    thread->setObjectName(name);
    thread->start();
    return thread;
}

void join_named_thread(QThread*& thread) {
    if (thread == nullptr)
        return;
    thread->wait();
    happens_after(thread);
    delete thread;
    thread = nullptr;
}
