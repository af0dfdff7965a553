#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

// Destroys what it is handed on a thread of its own, so that letting go of a large value,
// such as a public node's list of peers, never holds up the GUI thread. Values go in the
// order they were handed over; all are gone, and the thread joined, once the Disposer is.
class Disposer : public QObject {
    Q_OBJECT
public:
    explicit Disposer(QObject* parent = nullptr);
    ~Disposer() override;

    template <class T> void dispose(T value) {
        hand_over(std::make_unique<Holder<T>>(std::move(value)));
    }

private:
    struct Item {
        virtual ~Item() = default;
    };
    template <class T> struct Holder : Item {
        explicit Holder(T v) : value(std::move(v)) {}
        T value;
    };

    void hand_over(std::unique_ptr<Item> item);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Item>> queue_;
    bool stopping_ = false;
    QThread* thread_;
};
