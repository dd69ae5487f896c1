// The window's side of a second start: it listens on the local socket beside the
// single-instance lock, comes to the front for every start that connects, and adds the files
// and folders a start brings as a drop would.
#pragma once

#include <QObject>
#include <string>

class QLocalServer;

namespace pictorix {

class MainWindow;

class HandoverServer : public QObject {
 public:
  // Listens at `socketPath`. Only the holder of the single-instance lock listens, so a socket
  // file left by a crashed window is replaced.
  HandoverServer(MainWindow& window, const std::string& socketPath);
  ~HandoverServer() override;

  bool Listening() const;

 private:
  void Accept();
  void Deliver(const QByteArray& message);

  MainWindow& window_;
  QLocalServer* server_;
};

}  // namespace pictorix
