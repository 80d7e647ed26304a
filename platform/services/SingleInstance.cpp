#include "platform/services/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cassert>
#include <cerrno>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"

namespace services {

namespace {
constexpr const char* kLockFile = "instance.lock";
constexpr const char* kSocketFile = "instance.socket";
constexpr int kReachMilliseconds = 1000;
constexpr QByteArrayView kActivate = "activate\n";
}  // namespace

struct SingleInstance::State {
    int lock = -1;  // held open, locked, to the end of the process
    QLocalServer* server = nullptr;
};

SingleInstance& SingleInstance::shared() {
    static auto* instance = new SingleInstance();
    return *instance;
}

SingleInstance::SingleInstance() : state(std::make_unique<State>()) {}

SingleInstance::~SingleInstance() {
    if (state->lock >= 0) ::close(state->lock);
}

bool SingleInstance::claim() {
    assert(core::MainQueue::isMainThread());
    if (state->lock >= 0) return true;
    const auto folder = core::Paths::dataDirectory();
    const QString socketPath = QString::fromStdString((folder / kSocketFile).string());
    // Close-on-exec, so that no child (FFmpeg, the mail program) keeps the lock after us.
    const int lock = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock to be had (an unwritable folder), running unguarded beats not running.
    if (lock < 0) return true;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        state->lock = lock;
        // A socket left by a copy that died is stale: the lock says nobody listens on it.
        QLocalServer::removeServer(socketPath);
        state->server = new QLocalServer();
        state->server->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(state->server, &QLocalServer::newConnection, state->server, [this] {
            while (QLocalSocket* peer = state->server->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                    if (!peer->readAll().contains(kActivate.data())) return;
                    if (onActivationRequest) core::MainQueue::async([this] { onActivationRequest(); });
                });
            }
        });
        state->server->listen(socketPath);  // without it, a later start still ends; it just cannot call us
        return true;
    }
    const bool heldByAnother = errno == EWOULDBLOCK;
    ::close(lock);
    if (!heldByAnother) return true;
    QLocalSocket other;
    other.connectToServer(socketPath);
    if (other.waitForConnected(kReachMilliseconds)) {
        other.write(kActivate.data(), kActivate.size());
        other.waitForBytesWritten(kReachMilliseconds);
        other.disconnectFromServer();
    }
    return false;
}

}  // namespace services
