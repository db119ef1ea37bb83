// The floor under the app's POS interface: Qt HttpServer on its own, answering every request on
// 127.0.0.1:<port> with the same headers and the same JSON body the app gives a status poll, and
// doing nothing else. The POS poll benchmark runs it beside the app and nginx.
#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include <cstdio>

#include "vn_version/version.h"

namespace {

class FixedAnswerServer final : public QAbstractHttpServer {
public:
    explicit FixedAnswerServer(QByteArray body)
        : _body(std::move(body)) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        responder.writeHeader(QByteArrayLiteral("Server"), QByteArrayLiteral("VnVedavOdo " VN_VERSION_TEXT));
        responder.writeHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*"));
        responder.writeHeader(QByteArrayLiteral("Access-Control-Allow-Methods"),
                              QByteArrayLiteral("POST, OPTIONS"));
        responder.writeHeader(QByteArrayLiteral("Access-Control-Allow-Headers"),
                              QByteArrayLiteral("Content-Type, *"));
        responder.writeHeader(QByteArrayLiteral("content-type"),
                              QByteArrayLiteral("application/json; charset=utf-8"));
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(_body.size()));
        responder.writeBody(_body);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    QByteArray _body;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qt_http_minimal <port> <answer body>\n");
        return 2;
    }
    FixedAnswerServer server{QByteArray(argv[2])};
    auto* socket = new QTcpServer(&server);
    if (!socket->listen(QHostAddress::LocalHost, static_cast<quint16>(QByteArray(argv[1]).toUShort()))) {
        std::fprintf(stderr, "qt_http_minimal: %s\n", qPrintable(socket->errorString()));
        return 1;
    }
    server.bind(socket);
    return QCoreApplication::exec();
}
