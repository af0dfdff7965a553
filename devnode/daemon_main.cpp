#include "commandline.h"
#include "nodedaemon.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char* argv[]) {
    // A reader that goes away must not kill the node; its writes just fail.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    NodeDaemon daemon{CommandLine(QCoreApplication::arguments())};
    if (!daemon.start())
        return 1;
    return QCoreApplication::exec();
}
