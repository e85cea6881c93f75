/*
 * Carries a file name from a second start of the program to the one already running, over a local
 * socket that only the same user can reach. The sender checks that the socket file is the user's
 * own, writes one message built by EncodeHandOff and waits for a one-byte answer. HandOffServer
 * checks each peer's user, collects its bytes per socket and passes them to DecodeHandOff until
 * the name is whole or refused. An accepted name is answered and emitted as DocumentHandedOver.
 */
#include "ui/main/document_hand_off.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

// The header is the magic text without its terminating NUL, then a four-byte length; kTaken is the
// single byte the server answers with.
constexpr char kMagic[] = "KIRIMO-OPEN\n";
constexpr int kMagicBytes = sizeof(kMagic) - 1;
constexpr int kHeadBytes = kMagicBytes + 4;
constexpr char kTaken = 'Y';
// A connection that has not sent its whole message by then is dropped.
constexpr int kReadTimeoutMs = 5000;
// More at once than any user starts by hand: the rest wait to be refused.
constexpr int kMaxOpenConnections = 8;

// True when the peer at the other end of `socket` runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket) {
  // SO_PEERCRED reports the user id of the connecting process; a missing descriptor or a failed
  // query counts as another user.
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

}  // namespace

// "/tmp/k.lock" gives "/tmp/k.sock"; a name without .lock only gains the suffix, so "/tmp/k" also
// gives "/tmp/k.sock".
QString HandOffSocketPath(const QString& lockPath) {
  QString path = lockPath;
  if (path.endsWith(QStringLiteral(".lock"))) path.chop(5);
  return path + QStringLiteral(".sock");
}

QByteArray EncodeHandOff(const QString& path) {
  const std::string bytes = ToPath(ToU16(path)).string();  // the name's own bytes
  const auto size = static_cast<std::uint32_t>(bytes.size());
  QByteArray message(kMagic, kMagicBytes);
  // Big-endian length: a 300-byte name gives the bytes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) message.append(static_cast<char>((size >> shift) & 0xFF));
  message.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return message;
}

std::optional<QString> DecodeHandOff(const QByteArray& received, bool& refused) {
  refused = false;
  const QByteArray magic(kMagic, kMagicBytes);
  // A wrong start is refused as soon as it shows, not after waiting for the rest.
  if (!magic.startsWith(received.left(kMagicBytes))) {
    refused = true;
    return std::nullopt;
  }
  if (received.size() < kHeadBytes) return std::nullopt;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(received[kMagicBytes + i]);
  // One message per connection: a length of zero, a length of kHandOffMaxPathBytes or more, or
  // bytes beyond the declared name are refused, while fewer bytes than declared wait.
  if (size == 0 || size >= static_cast<std::uint32_t>(kHandOffMaxPathBytes) ||
      received.size() > kHeadBytes + static_cast<qsizetype>(size)) {
    refused = true;
    return std::nullopt;
  }
  if (received.size() < kHeadBytes + static_cast<qsizetype>(size)) return std::nullopt;
  const QByteArray name = received.mid(kHeadBytes);
  if (name.front() != '/' || name.contains('\0')) {
    refused = true;
    return std::nullopt;
  }
  return ToQString(FromUtf8Keeping(std::string_view(name.constData(), static_cast<std::size_t>(name.size()))));
}

HandOffServer::HandOffServer(QObject* parent) : QObject(parent) {}

HandOffServer::~HandOffServer() {
  if (server_) server_->close();  // removes the socket file
}

bool HandOffServer::Listen(const QString& socketPath) {
  // A second call replaces the earlier server; removeServer clears a stale socket file so that
  // listen can take the name.
  delete server_;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxOpenConnections);
  QLocalServer::removeServer(socketPath);
  if (!server_->listen(socketPath)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &HandOffServer::Accept);
  return true;
}

void HandOffServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    int open = 0;
    // Sockets from nextPendingConnection are children of the server, so the count includes the new
    // one: with the limit of 8, an eighth live connection is kept and a ninth is dropped.
    for (QLocalSocket* other : server_->findChildren<QLocalSocket*>()) open += other->state() != QLocalSocket::UnconnectedState;
    if (open > kMaxOpenConnections || !PeerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    // The socket is the timer's context, so the timer never fires after the socket is deleted.
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    // Bytes that came before readyRead was connected would otherwise wait unread until more
    // arrive.
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void HandOffServer::Read(QLocalSocket* socket) {
  if (socket->property("handled").toBool()) return;
  QByteArray received = socket->property("received").toByteArray();
  // Reads at most one byte past the largest message, so a longer stream reaches DecodeHandOff and
  // is refused instead of growing the buffer.
  received += socket->read(kHeadBytes + kHandOffMaxPathBytes - received.size() + 1);
  socket->setProperty("received", received);
  bool refused = false;
  const std::optional<QString> path = DecodeHandOff(received, refused);
  if (refused) {
    socket->abort();
    return;
  }
  if (!path) return;
  socket->setProperty("handled", true);
  // The answer is queued before disconnecting, which lets pending data be written first; the name
  // is emitted last.
  socket->write(QByteArray(1, kTaken));
  socket->disconnectFromServer();
  emit DocumentHandedOver(*path);
}

bool HandDocumentOver(const QString& socketPath, const QString& path, int timeoutMs) {
  // Only a socket of the user's own: anything else at the name is nobody to talk to.
  struct stat st {};
  // lstat does not follow a link, so a link under the socket's name is refused.
  if (::lstat(QFile::encodeName(socketPath).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  const QByteArray message = EncodeHandOff(path);
  // The decoder's own limit: a name the server would refuse is never sent.
  if (message.size() - kHeadBytes >= kHandOffMaxPathBytes) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  char answer = 0;
  return socket.getChar(&answer) && answer == kTaken;
}

}  // namespace kirimo
