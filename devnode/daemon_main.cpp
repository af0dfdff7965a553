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
// output. Done before anything else, while the program has one thread.
void detach_if_asked(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line(args);
    if (!DevnodeConfig::load(QDir(line.datadir()).absolutePath()).flag(QStringLiteral("detach")))
        return;
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid > 0) {
        ::close(ready[1]);
        char byte;
        (void)!::read(ready[0], &byte, 1); // end of file once the child has its own session
        _exit(0);
    }
    ::close(ready[0]);
    if (pid == 0)
        ::setsid();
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
