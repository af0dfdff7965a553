/*
 * Carries SIGTERM and SIGINT out of signal context through a pipe: the handler writes one byte,
 * the notifier wakes drain() in the event loop, and drain() emits received once per byte. The pipe
 * is global because a handler gets no object pointer.
 */
#include "signalrelay.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipe_fds[2] = {-1, -1};

void on_signal(int signal_number) {
    // write may change errno under the code this handler interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}
} // namespace

SignalRelay::SignalRelay(QObject* parent) : QObject(parent) {
    // Non-blocking, so drain() stops at an empty pipe and the handler never hangs on a full one.
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalRelay::drain);

    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

SignalRelay::~SignalRelay() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void SignalRelay::drain() {
    unsigned char byte = 0;
    while (::read(pipe_fds[0], &byte, 1) == 1)
        emit received(byte);
}
