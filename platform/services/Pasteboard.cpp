/*
 * Gives text access to the Qt clipboard. Each operation goes through one helper that asserts the
 * main thread, and a QGuiApplication must exist first.
 */
#include "platform/services/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cassert>

#include "platform/core/MainQueue.h"

namespace services {

namespace {
QClipboard* clipboard() {
    assert(core::MainQueue::isMainThread());
    return QGuiApplication::clipboard();
}
}  // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard* pasteboard = new Pasteboard();
    return *pasteboard;
}

std::optional<std::string> Pasteboard::string() const {
    // Tells a clipboard without text, which gives none, from one holding an empty text.
    if (!hasStrings()) return std::nullopt;
    return clipboard()->text().toStdString();
}

void Pasteboard::setString(const std::string& text) { clipboard()->setText(QString::fromStdString(text)); }

bool Pasteboard::hasStrings() const {
    const QMimeData* data = clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

}  // namespace services
