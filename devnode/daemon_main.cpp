#include "commandline.h"
#include "devnodeconfig.h"
#include "fdwriter.h"
#include "nodedaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// detach=1, as a node with daemon=1 does: the process that was started forks and ends with 0
// once its child has left its group and session; the child goes on as the node, on the same
// output. detach=fast, as glibc's daemon() and `setsid -f` do: the started process ends at
// once, and its copy leaves the group and session 0.1 s later, as a daemon that sets itself
// up first. Done before anything else, while the program has one thread.
void detach_if_asked(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line(args);
    const QString detach = DevnodeConfig::load(QDir(line.datadir()).absolutePath())
                               .text(QStringLiteral("detach"), QStringLiteral("0"));
    if (detach == QLatin1String("0"))
        return;
    const bool fast = detach == QLatin1String("fast");
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid > 0) {
        ::close(ready[1]);
        char byte;
        if (!fast)
            (void)!::read(ready[0], &byte, 1); // end of file once the child has its own session
        _exit(0);
    }
    ::close(ready[0]);
    if (pid == 0) {
        if (fast)
            ::usleep(100 * 1000);
        ::setsid();
    }
    ::close(ready[1]);
}
#endif

} // namespace

int main(int argc, char* argv[]) {
#ifndef _WIN32
    detach_if_asked(argc, argv);
    // A reader that goes away must not kill the node; its writes just fail. (Windows has no
    // such signal: there the writes fail anyway.)
    ::signal(SIGPIPE, SIG_IGN);
#endif
    FdWriter::binary_std_streams();
    QCoreApplication app(argc, argv);
    NodeDaemon daemon{CommandLine(QCoreApplication::arguments())};
    if (!daemon.start())
        return 1;
    return QCoreApplication::exec();
}
