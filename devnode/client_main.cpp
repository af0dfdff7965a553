/*
 * Prepares the standard streams before anything is written, then runs one client call for the exit
 * code.
 */
#include "cliclient.h"
#include "commandline.h"
#include "fdwriter.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    FdWriter::binary_std_streams();
    QCoreApplication app(argc, argv);
    CliClient client{CommandLine(QCoreApplication::arguments())};
    return client.run();
}
