/*
 * Receives, over a local socket, the paths that a later start of the program hands to the running
 * window, then raises the window and adds those paths as a drop would. Each connection collects
 * its bytes into one buffer shared by its two handlers. Data beyond kMaxHandoverBytes aborts the
 * socket, and a message is parsed only once its sender has disconnected.
 */
#include "ui/main/handover_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

#include "platform/instance_handover.h"
#include "ui/main/main_window.h"

namespace pictorix {

HandoverServer::HandoverServer(MainWindow& window, const std::string& socketPath)
    : QObject(&window), window_(window), server_(new QLocalServer(this)) {
  const QString path = QString::fromStdString(socketPath);
  // Another user may not hand us files: the socket is the user's alone.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Removing a leftover socket file at the path first lets listen() claim the name.
  QLocalServer::removeServer(path);
  server_->listen(path);
  connect(server_, &QLocalServer::newConnection, this, &HandoverServer::Accept);
}

HandoverServer::~HandoverServer() { server_->close(); }

bool HandoverServer::Listening() const { return server_->isListening(); }

void HandoverServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
      received->append(socket->readAll());
      // Aborting disconnects the socket. The disconnect handler then sees the oversized buffer and
      // delivers nothing.
      if (static_cast<size_t>(received->size()) > kMaxHandoverBytes) socket->abort();
    });
    // The start closes its end once it has sent everything: the message is whole.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
      received->append(socket->readAll());
      socket->deleteLater();
      if (static_cast<size_t>(received->size()) <= kMaxHandoverBytes) Deliver(*received);
    });
  }
}

void HandoverServer::Deliver(const QByteArray& message) {
  const auto paths = ParseHandoverMessage(std::string_view(message.data(), message.size()));
  // A message that does not parse is ignored, and the window is not raised for it.
  if (!paths) return;
  if (window_.isMinimized()) window_.showNormal();
  window_.raise();
  window_.activateWindow();
  window_.HandleDroppedFiles(*paths);
}

}  // namespace pictorix
