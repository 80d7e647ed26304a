#include "platform/core/SerialQueue.h"

#include <QObject>
#include <QThread>

namespace core {

struct SerialQueue::State {
    std::string name;
    QThread thread;
    QObject* context = nullptr;
};

SerialQueue::SerialQueue(const std::string& name) : state(std::make_unique<State>()) {
    state->name = name;
    state->thread.setObjectName(QString::fromStdString(name));
    state->context = new QObject();
    state->context->moveToThread(&state->thread);
    QObject::connect(&state->thread, &QThread::finished, state->context, &QObject::deleteLater);
    state->thread.start();
}

SerialQueue::~SerialQueue() {
    // Queued after everything else, so earlier work still runs.
    QMetaObject::invokeMethod(state->context, [thread = &state->thread] { thread->quit(); }, Qt::QueuedConnection);
    state->thread.wait();
}

void SerialQueue::async(std::function<void()> work) {
    QMetaObject::invokeMethod(state->context, std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const { return QThread::currentThread() == &state->thread; }

const std::string& SerialQueue::name() const { return state->name; }

QObject* SerialQueue::context() const { return state->context; }

}  // namespace core
