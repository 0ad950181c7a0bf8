// A small HTTP/1.1 server on 127.0.0.1 for tests of the program's web requests: it answers each request
// through the test's handler, on the thread that made it (the test's event loop must run). Link Qt6::Network.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace TestSupport {

class LocalHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Answers only once this says so (polled), to play a slow server.
        std::function<bool()> ready;
    };
    // The request: its first line's target ("/feed?a=b") and its whole head.
    using Handler = std::function<Answer(const QByteArray& target, const QByteArray& head)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }

    bool isListening() const { return server_.isListening(); }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // The heads of the requests received, in order.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket) {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n") || socket->property("answered").toBool()) return;
            socket->setProperty("answered", true);
            requests_ << *head;
            const QByteArray target = head->left(head->indexOf("\r\n")).split(' ').value(1);
            answer(socket, handler_(target, *head));
        });
    }

    void answer(QPointer<QTcpSocket> socket, Answer answer) {
        if (answer.ready && !answer.ready()) {
            QTimer::singleShot(10, &server_, [this, socket, answer] { this->answer(socket, answer); });
            return;
        }
        if (!socket) return;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: " +
                      answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    Handler handler_;
    QTcpServer server_;
    QList<QByteArray> requests_;
};

}  // namespace TestSupport
