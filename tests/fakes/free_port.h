#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace vn::test {

// A port on 127.0.0.1 where nothing listens: bound, read and released again. Another process
// may take it before the caller does, so tests use it where they need a port that is closed
// or that they bind to at once.
inline quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace vn::test
