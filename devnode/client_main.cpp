#include "cliclient.h"
#include "commandline.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CliClient client{CommandLine(QCoreApplication::arguments())};
    return client.run();
}
