#pragma once

// A web server on the loopback interface that serves one HTML page to every
// request, from a thread of its own: it answers while the test waits in a
// blocking call as well as from the event loop. It remembers the paths asked
// for, so that a test sees what a page's own scripts requested.

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace vl::test {

class PageServer
{
public:
    explicit PageServer(QByteArray html)
        : m_html(std::move(html))
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }

    ~PageServer()
    {
        // The server and its connections end on the thread they live on.
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // The page's address; any other path on the same server gets the same page.
    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/campaign.html")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // The paths requested so far, in order.
    [[nodiscard]] QStringList requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    void listen()
    {
        m_server = new QTcpServer;
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QObject::destroyed, m_server, [this, socket] { m_received.remove(socket); });
            }
        });
        m_server->listen(QHostAddress::LocalHost);
        m_port = m_server->serverPort();
    }

    void answer(QTcpSocket* socket)
    {
        QByteArray& request = m_received[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_requests << QString::fromLatin1(request.split(' ').value(1));
        }
        m_received.remove(socket);
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
            + QByteArray::number(m_html.size()) + "\r\nConnection: close\r\n\r\n" + m_html);
        socket->disconnectFromHost();
    }

    QByteArray m_html;
    QThread m_thread;
    QObject m_context;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QHash<QTcpSocket*, QByteArray> m_received; // the server's thread only
    mutable QMutex m_mutex;
    QStringList m_requests;
};

} // namespace vl::test
