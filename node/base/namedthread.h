#pragma once

#include <QString>

#include <functional>

class QThread;

// Starts body on a new thread under a name the operating system shows. The caller owns the
// thread and ends it with join_named_thread.
QThread* start_named_thread(const QString& name, std::function<void()> body);

// Waits for a thread of start_named_thread's to end, deletes it and sets thread to null; does
// nothing when it is null already. What the thread wrote is then safe to read.
void join_named_thread(QThread*& thread);
