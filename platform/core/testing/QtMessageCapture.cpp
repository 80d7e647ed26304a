/*
 * Puts a handler in front of Qt's current one that records each message in the active capture and
 * then passes it on.
 */
#include "platform/core/testing/QtMessageCapture.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cassert>

namespace core::testing {

namespace {

std::atomic<QtMessageCapture*> active{nullptr};
QtMessageHandler previous = nullptr;

}  // namespace

QtMessageCapture::QtMessageCapture() {
    QtMessageCapture* expected = nullptr;
    // The exchange stands outside the assert, so it still happens where NDEBUG removes the check.
    [[maybe_unused]] const bool first = active.compare_exchange_strong(expected, this);
    assert(first);
    // Qt takes a plain function pointer, so the lambda captures nothing and finds the object
    // through `active`.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QtMessageCapture* capture = active.load()) {
            std::lock_guard lock(capture->mutex);
            capture->recorded.push_back(text.toStdString());
        }
        if (previous != nullptr) previous(type, context, text);
    });
}

QtMessageCapture::~QtMessageCapture() {
    qInstallMessageHandler(previous);
    active.store(nullptr);
}

std::vector<std::string> QtMessageCapture::messages() const {
    std::lock_guard lock(mutex);
    return recorded;
}

}  // namespace core::testing
