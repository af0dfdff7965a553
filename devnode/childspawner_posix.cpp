/*
 * Builds a C argument array, describes the child's input and signals to posix_spawn, and returns
 * the new process id without waiting. Output and error need no action, since the child inherits
 * them.
 */
#include "childspawner.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char** environ;

long long ChildSpawner::spawn(const QStringList& args, QString* error) {
    if (args.isEmpty()) {
        *error = QStringLiteral("no program");
        return -1;
    }
    std::vector<QByteArray> storage;
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    // These pointers lead into storage, which must stay alive and unchanged until the spawn call
    // returns.
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The daemon ignores SIGPIPE for itself; its children get the usual signal behaviour.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly; the
    // empty mask unblocks whatever the calling thread had blocked.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (r != 0) {
        *error = QString::fromLocal8Bit(std::strerror(r));
        return -1;
    }
    return pid;
}
