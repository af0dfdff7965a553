#pragma once

#include <QString>

#include <functional>

class QThread;

// Starts body on a new thread under a name the operating system shows. The caller owns the
// thread and must wait for it before deleting it.
QThread* start_named_thread(const QString& name, std::function<void()> body);
