#pragma once
// A second `kirimo FILE` hands FILE to the program already running and ends. The running
// program listens on a local socket beside its instance lock, where only the user can reach it;
// a start that finds the lock held connects there and sends the file's absolute name.
//
// What arrives is not trusted: one message of a fixed form, its length checked, from a peer of
// the same user, naming an absolute path; the window then opens it as it opens a file the user
// chose (the reading refuses what is not a regular text file).

#include <QObject>
#include <QString>

#include <optional>

class QByteArray;
class QLocalServer;
class QLocalSocket;

namespace kirimo {

// The socket beside the instance lock `lockPath` (the same name ending in .sock).
QString HandOffSocketPath(const QString& lockPath);

// The longest file name accepted (Linux's PATH_MAX, terminator included).
inline constexpr int kHandOffMaxPathBytes = 4096;

// One message: "KIRIMO-OPEN" and a newline, the name's length in bytes as four bytes, most
// significant first, and the name's bytes as the system holds them.
QByteArray EncodeHandOff(const QString& path);
// Reads one message from the front of `received`: the path once it is whole; nothing while more
// must come. `refused` is set when what came is not such a message (wrong form, a length out of
// range, a name that is not absolute or holds a NUL): the connection is then dropped.
std::optional<QString> DecodeHandOff(const QByteArray& received, bool& refused);

// The running program's end. Lives on the window's thread; the names come through the event loop.
class HandOffServer : public QObject {
  Q_OBJECT

 public:
  explicit HandOffServer(QObject* parent = nullptr);
  ~HandOffServer() override;

  // Listens at `socketPath`, first removing a socket left there by a run that ended without
  // closing it (the caller holds the instance lock, so no running copy owns it). The socket
  // admits only the user. False when it cannot listen (a second start then only hears that the
  // program runs).
  bool Listen(const QString& socketPath);

 signals:
  // An absolute file name that a second start handed over.
  void DocumentHandedOver(const QString& path);

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
};

// The second start's end: hands `path` (absolute) to the program listening at `socketPath` and
// waits until it has taken it. False when there is nobody to take it (no socket, one that is not
// the user's, no answer within `timeoutMs`).
bool HandDocumentOver(const QString& socketPath, const QString& path, int timeoutMs = 5000);

}  // namespace kirimo
