#include "platform/ui/single_instance.h"

#include "platform/ui/window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace wl {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// A start that finds the lock taken gives the holder this long to start
// listening: a copy starting at the same moment listens within milliseconds.
constexpr int kRaceWaitMs = 1000;
constexpr int kRetryMs = 10;
constexpr int kConnectWaitMs = 200;
// The request is in the socket once written; the answer only confirms it, and
// a copy busy starting up answers when its event loop runs.
constexpr int kAnswerWaitMs = 500;
// What the running copy gives a connection: any local program of the user's
// may connect, and the copy must neither run out of open files nor hold a
// stream without a line end. The one request is a few bytes, sent as soon as
// the connection is made, so a second is plenty and a longer line is not one.
constexpr qint64 kMaxRequestBytes = 64;
constexpr int kRequestDeadlineMs = 1000;
constexpr std::size_t kMaxConnections = 8;

enum class LockState { Held, Busy, Unavailable };

// An exclusive lock on the file for as long as the descriptor stays open; the
// kernel drops it when the process ends, so a crashed copy leaves it free.
LockState TakeLock(const std::string& path, int& fd)
{
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return LockState::Unavailable;
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return LockState::Held;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return busy ? LockState::Busy : LockState::Unavailable;
}

// Sends the request to the copy listening at `path`; false when none listens.
bool AskToActivate(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.waitForReadyRead(kAnswerWaitMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace

struct SingleInstance::Impl {
    Outcome outcome = Outcome::RunningAnyway;
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onActivate;
    // Open connections, oldest first; the server owns them.
    std::deque<QLocalSocket*> connections;

    bool listen(const QString& path)
    {
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            std::fprintf(stderr, "wordlark: later starts cannot reach this copy: %s\n",
                         server->errorString().toLocal8Bit().constData());
            server.reset();
            return false;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
            while (QLocalSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
        return true;
    }

    void serve(QLocalSocket* socket)
    {
        // At the cap the oldest goes, not the newcomer: a genuine start has
        // sent its request by the time a few more connections have come in,
        // so a program that keeps connecting cannot shut it out.
        if (connections.size() >= kMaxConnections)
            drop(connections.front());
        connections.push_back(socket);
        socket->setReadBufferSize(kMaxRequestBytes);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] { drop(socket); });
        QTimer::singleShot(kRequestDeadlineMs, socket, [this, socket] { drop(socket); });
        auto readRequest = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxRequestBytes)
                    drop(socket);
                return;
            }
            if (socket->readLine() != kActivate) {
                drop(socket);
                return;
            }
            // One request per connection: the answer goes out, then it closes.
            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            socket->write(kAnswer);
            socket->disconnectFromServer();
            if (onActivate)
                Dispatch(onActivate);
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, readRequest);
        // The request may have come with the connection, before readyRead was
        // connected.
        readRequest();
    }

    // Safe to call again for a socket already dropped: it is deleted later,
    // from the event loop, as it may be the one whose signal is running.
    void drop(QLocalSocket* socket)
    {
        const auto found = std::find(connections.begin(), connections.end(), socket);
        if (found == connections.end())
            return;
        connections.erase(found);
        socket->abort();
        socket->deleteLater();
    }
};

SingleInstance::SingleInstance(const std::string& key, const FolderItem& lockFile) : m_impl(std::make_unique<Impl>())
{
    const QString path = QString::fromStdString(ServerPath(key));
    switch (TakeLock(lockFile.NativePath(), m_impl->lockFd)) {
    case LockState::Held:
        // Only the lock's holder may take a socket left by a copy that died:
        // with the lock free, no live copy is listening on it.
        QLocalServer::removeServer(path);
        m_impl->listen(path);
        m_impl->outcome = Outcome::Claimed;
        return;
    case LockState::Busy: {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRaceWaitMs);
        do {
            if (AskToActivate(path)) {
                m_impl->outcome = Outcome::OtherCopyAsked;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
        } while (std::chrono::steady_clock::now() < end);
        return;
    }
    case LockState::Unavailable:
        // Without the lock the socket alone decides, and a socket file found
        // there is left alone: it may be a live copy's.
        if (AskToActivate(path))
            m_impl->outcome = Outcome::OtherCopyAsked;
        else if (m_impl->listen(path))
            m_impl->outcome = Outcome::Claimed;
        return;
    }
}

SingleInstance::~SingleInstance()
{
    // A connection signals its closing as it is deleted with the server; by
    // then nothing here may answer.
    for (QLocalSocket* socket : m_impl->connections)
        socket->disconnect();
    m_impl->connections.clear();
    // The socket goes before the lock, so a start that takes the lock next
    // finds no live socket to remove.
    m_impl->server.reset();
    if (m_impl->lockFd >= 0)
        ::close(m_impl->lockFd);
}

SingleInstance::Outcome SingleInstance::Result() const { return m_impl->outcome; }

void SingleInstance::OnActivate(std::function<void()> handler) { m_impl->onActivate = std::move(handler); }

std::string SingleInstance::ServerPath(const std::string& key)
{
    // The user's own runtime folder (0700), so no other user can answer in
    // this copy's place; the user id is in the name too, for the shared
    // fallback folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())) + '\0');
    hash.addData(QByteArray::fromStdString(key));
    // A socket path is limited to about 100 bytes: the name stays short.
    const QString name = "wordlark-" + QString::fromLatin1(hash.result().toHex().left(24));
    return QDir(folder).filePath(name).toStdString();
}

void BringToFront(Window& window)
{
    QWidget* frame = window.frameWidget();
    if (!frame)
        return;
    frame->setWindowState((frame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    frame->show();
    frame->raise();
    frame->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != frame) {
        modal->show();
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace wl
