#include "commandline.h"
#include "fdwriter.h"
#include "nodedaemon.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char* argv[]) {
#ifndef _WIN32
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
