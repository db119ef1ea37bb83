/*
 * Sends raw HTTP text to a service on a loopback port and compares the status, body and headers
 * that come back. For the fixture tests an in-memory store names the port, a repository wraps the
 * store, and the service is built on the repository. The service passes parsed calls to lambdas
 * that record them, so a test can check both the answer on the wire and what got through to the
 * handlers. Handlers and the stored port must be in place before listening starts, and listening
 * counts as settled only after the changed signal.
 */
#include "core/services/http_service.h"
#include "core/services/pos_request_reader.h"
#include "free_port.h"
#include "memory_key_value_store.h"
#include "raw_http_client.h"
#include "vn_version/version.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <string>

using namespace vn_vedavodo;

namespace {

// The version as the app shows it, put together from its parts: "v<major>.<minor>.<patch> build <n>".
std::string versionText() {
    // The numbers are joined without padding: 1, 4, 0 and build 27 give "v1.4.0 build 27".
    return "v" + std::to_string(vn_version::major) + "." + std::to_string(vn_version::minor) + "." +
           std::to_string(vn_version::patch) + " build " + std::to_string(vn_version::buildNumber);
}

// GoogleTest builds a new fixture object for each test, so the recorded calls, the flag and the
// port start fresh every time.
class HttpServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = vn::test::freePort();
        // The service member is already constructed when this runs, so the tests rely on the port
        // being read later than construction.
        store.values.insert(QStringLiteral("http_port"), QVariant::fromValue<qint64>(port));
        // The handlers are matched by position: start, status, basket, and whether the stores have
        // been read.
        service.setHandlers({[this](const TransactionStartRequest& request) {
                                 starts.push_back(request);
                                 return TransactionStartResponse(request.id, TransactionStartStatus::success);
                             },
                             [this](const TransactionStatusRequest& request) {
                                 statuses.push_back(request);
                                 return TransactionStatusResponse::pending(request);
                             },
                             [this](const QByteArray& body) {
                                 baskets.push_back(body);
                                 // The basket handler's verdict decides the status: true becomes
                                 // 200 and false becomes 406.
                                 return body == "ok";
                             },
                             [this] { return storesRead; }});
        // The spy has to exist before listening starts, as it records only what is emitted after
        // its construction.
        QSignalSpy changed(&service, &HttpService::changed);
        service.startListening();
        // wait() counts only emissions that arrive while it runs, so the signal must come through
        // the event loop and not from inside startListening(). A failed ASSERT here keeps the test
        // body from running.
        ASSERT_TRUE(changed.wait());
        ASSERT_TRUE(service.isListening());
    }

    // Each of these three is built from the one above it, so the declaration order matters.
    // Destruction runs in reverse and the service goes first.
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    HttpService service{repository};
    quint16 port = 0;
    std::vector<TransactionStartRequest> starts;
    std::vector<TransactionStatusRequest> statuses;
    std::vector<QByteArray> baskets;
    // True by default, so calls are answered without waiting; a test that needs them held back
    // sets it to false.
    bool storesRead = true;
};

TEST_F(HttpServiceTest, frameAnswersOnlyTwoSegmentPostAndOptionsWithTheDefaultHeaders) {
    // A query string does not count towards the two segments, but a trailing slash adds an empty
    // third one and gives 406. The chunked case has a correct body (hex 29 is its 41 bytes), so
    // its 411 comes from the missing Content-Length. An array, a fractional price and a missing id
    // each give 406.
    const struct {
        QByteArray request;
        int status;
        QByteArray body;
    } cases[] = {
        {"GET /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 406, ""},
        {postRequest("/T1/server_status", ""), 200, "server ok"},
        {postRequest("/T1/server_status?x=1", "ignored"), 200, "server ok"},
        {"OPTIONS /x/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, "server ok"},
        {postRequest("/T1/transaction_start/", R"({"id":"A1","price":1,"type":"payment"})"), 406, ""},
        {postRequest("/a/b/c", "{}"), 406, ""},
        {postRequest("/server_status", "{}"), 406, ""},
        {postRequest("/T1/unknown_call", "{}"), 406, ""},
        {"OPTIONS /T1/transaction_start HTTP/1.1\r\nHost: 127.0.0.1\r\nAccess-Control-Request-Method: "
         "POST\r\n\r\n",
         200, ""},
        {"OPTIONS /T1/transaction_status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, ""},
        {"OPTIONS /customer_display/updateBasket HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, ""},
        {"POST /T1/transaction_start HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
         "29\r\n{\"id\":\"A1\",\"price\":1250,\"type\":\"payment\"}\r\n0\r\n\r\n",
         411, ""},
        {postRequest("/T1/transaction_start", R"([{"id":"A1","price":1250,"type":"payment"}])"), 406, ""},
        {postRequest("/T1/transaction_start", R"({"id":"A1","price":12.5,"type":"payment"})"), 406, ""},
        {postRequest("/T1/transaction_status", R"({"type":"payment"})"), 406, ""},
        {postRequest("/customer_display/updateBasket", "ok"), 200, ""},
        {postRequest("/customer_display/updateBasket", "refused"), 406, ""},
    };
    for (const auto& c : cases) {
        const RawHttpAnswer answer = rawHttp(port, c.request);
        // The first 60 bytes of the request tell which table row failed.
        const std::string shown = c.request.left(60).toStdString();
        EXPECT_EQ(answer.status, c.status) << shown;
        EXPECT_EQ(answer.body, c.body) << shown;
        EXPECT_EQ(answer.header("Server"), QByteArray::fromStdString("VnVedavOdo " + versionText())) << shown;
        // Refusals must carry this header too, because a browser hides an answer without it from
        // the page that made the call.
        EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "*") << shown;
        EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "POST, OPTIONS") << shown;
        EXPECT_EQ(answer.header("Access-Control-Allow-Headers"), "Content-Type, *") << shown;
        EXPECT_EQ(answer.header("content-type"), "application/json; charset=utf-8") << shown;
    }
    EXPECT_TRUE(starts.empty()) << "no refused request reaches the transaction service";
    // Two calls came through, "ok" and "refused", so that 406 is the handler's decision. The
    // OPTIONS request to the same path did not reach the handler.
    EXPECT_EQ(baskets.size(), 2U);
}

TEST_F(HttpServiceTest, startUsesThePathsDeviceAndKeepsUtf8Ids) {
    const RawHttpAnswer answer = rawHttp(
        port,
        postRequest("/T%2F1/transaction_start",
                    R"({"id":"Bestellung-Müller","terminalId":"OTHER","price":"1250","type":"payment"})"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"id":"Bestellung-Müller","status":"success","message":""})");
    ASSERT_EQ(starts.size(), 1U);
    // The path is split before it is decoded: "T%2F1" stays one segment and becomes "T/1".
    // Decoding first would give three segments and a refusal. The path also wins over the "OTHER"
    // in the body.
    EXPECT_EQ(starts[0].terminalId, QStringLiteral("T/1"));
    EXPECT_EQ(starts[0].id, QStringLiteral("Bestellung-Müller"));
    // A price sent as a JSON string is accepted as long as it is a whole number.
    EXPECT_EQ(starts[0].price, 1250);

    // A body that is not UTF-8 is read one character per byte.
    const RawHttpAnswer latin1 =
        rawHttp(port, postRequest("/T1/transaction_status", "{\"id\":\"M\xfcller\",\"type\":\"payment\"}"));
    ASSERT_EQ(latin1.status, 200);
    ASSERT_EQ(statuses.size(), 1U);
    // The byte FC followed by "l" is not valid UTF-8, so it is read as the single character ü. The
    // answer below is UTF-8 again.
    EXPECT_EQ(statuses[0].id, QStringLiteral("Müller"));
    EXPECT_EQ(statuses[0].terminalId, QStringLiteral("T1"));
    EXPECT_EQ(latin1.body,
              R"({"id":"Müller","status":"pending","transactionId":0,"message":"","kasseDruck":false,)"
              R"("canPrint":true,"drucktext":"","drucktext2":"","haendlerbeleg":""})");
}

// Polls instead of calling result() straight away, which would block this thread and its event
// loop. After a timeout the check has failed and a default PortChange is returned, so the caller
// can go on.
PortChange awaitPortChange(QFuture<PortChange> change) {
    EXPECT_TRUE(vn::test::waitUntil([&] { return change.isFinished(); }));
    return change.isFinished() ? change.result() : PortChange{};
}

TEST_F(HttpServiceTest, aPortIsSetOnlyOnceTheServerListensOnItAndIsStored) {
    EXPECT_EQ(service.theLink(), QStringLiteral("http://127.0.0.1:%1/").arg(port));

    const quint16 next = vn::test::freePort();
    EXPECT_TRUE(awaitPortChange(service.setPort(next)).set);
    EXPECT_EQ(service.theLink(), QStringLiteral("http://127.0.0.1:%1/").arg(next));
    // Once the future reports success, the store must already hold the new port.
    EXPECT_EQ(store.values.value(QStringLiteral("http_port")).value<qint64>(), next);
    EXPECT_EQ(rawHttp(next, postRequest("/a/server_status", "")).status, 200);

    // Another program holds the port: nothing is stored and the server stays where it is.
    QTcpServer squatter;
    // Port 0 lets the system pick a free port, which the squatter then keeps occupied.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const PortChange taken = awaitPortChange(service.setPort(squatter.serverPort()));
    EXPECT_FALSE(taken.set);
    EXPECT_FALSE(taken.reason.isEmpty());
    EXPECT_EQ(service.listeningPort(), next);
    EXPECT_EQ(store.values.value(QStringLiteral("http_port")).value<qint64>(), next);
    EXPECT_EQ(rawHttp(next, postRequest("/a/server_status", "")).status, 200);

    // A port that cannot be stored is not taken either.
    const quint16 unstored = vn::test::freePort();
    // The port itself is free this time and only the write fails, so the service must give up the
    // new port and stay on the old one.
    store.failWrites = true;
    EXPECT_FALSE(awaitPortChange(service.setPort(unstored)).set);
    store.failWrites = false;
    EXPECT_EQ(service.listeningPort(), next);
    // Status 0 stands for no HTTP answer at all, which shows that nothing listens on the port that
    // was given up.
    EXPECT_EQ(rawHttp(unstored, postRequest("/a/server_status", "")).status, 0);
    EXPECT_EQ(rawHttp(next, postRequest("/a/server_status", "")).status, 200);
}

// The POS interface listens before the stores have been read: a start or status call waits for
// them (and so does every later call on its connection, refused ones included, to keep the
// order), anything else is answered at once.
TEST_F(HttpServiceTest, startAndStatusCallsWaitForTheStoresAndAreAnsweredInOrder) {
    storesRead = false;
    QTcpSocket pos;
    pos.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(vn::test::waitUntil([&] { return pos.state() == QAbstractSocket::ConnectedState; }));
    // Four requests go out in one write on one connection: a start that must wait, a plain status
    // check, one with a foreign Host, and one with two conflicting Content-Length headers.
    pos.write(postRequest("/T1/transaction_start", R"({"id":"A1","price":1250,"type":"payment"})") +
              postRequest("/T1/server_status", "") +
              "POST /T1/server_status HTTP/1.1\r\nHost: attacker.example\r\nContent-Length: 0\r\n\r\n" +
              "POST /T1/server_status HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 2\r\n\r\nab");
    // A second connection is not held up by the first.
    EXPECT_EQ(rawHttp(port, postRequest("/T1/server_status", "")).body, "server ok") << "answered at once";
    // Gives a wrongly early answer time to arrive before the checks that nothing came.
    vn::test::spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(pos.bytesAvailable(), 0);
    // Three and not four: the request with the malformed head is not counted as a waiting call.
    EXPECT_EQ(service.waitingCalls(), 3);

    // The flag is set before the service is told, so a handler asked during storesReady() already
    // says yes.
    storesRead = true;
    service.storesReady();
    QByteArray received;
    std::vector<RawHttpAnswer> answers;
    ASSERT_TRUE(vn::test::waitUntil([&] {
        received += pos.readAll();
        // One read may bring several answers or only part of one, so the bytes collect in the
        // buffer until whole answers can be taken from it.
        while (std::optional<RawHttpAnswer> answer = takeRawHttpAnswer(received))
            answers.push_back(*answer);
        return answers.size() == 4;
    }));
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body, R"({"id":"A1","status":"success","message":""})");
    EXPECT_EQ(answers[0].header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(answers[1].body, "server ok");
    EXPECT_EQ(answers[2].status, 403);
    EXPECT_EQ(answers[3].status, 400) << "a malformed head is refused after the answers before it";
    // The held start must reach the handler exactly once.
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(service.waitingCalls(), 0);
}

// Does without the fixture, whose SetUp requires that listening succeeds.
TEST(HttpServiceStart, aTakenPortAtStartIsReportedAndTheNextPortSetBindsAgain) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    MemoryKeyValueStore store;
    store.values.insert(QStringLiteral("http_port"), QVariant::fromValue<qint64>(squatter.serverPort()));
    vn_storage_repository::VnStorageRepository repository(store);
    HttpService service(repository);
    QSignalSpy changed(&service, &HttpService::changed);
    service.startListening();
    // The signal is emitted for a failed bind as well.
    ASSERT_TRUE(changed.wait());
    EXPECT_FALSE(service.isListening());
    EXPECT_EQ(service.listeningPort(), 0);
    EXPECT_FALSE(service.bindError().isEmpty());

    // Setting the same port again, once it is free, binds it without a restart.
    const quint16 port = squatter.serverPort();
    // The port number was read before this call because a closed QTcpServer reports port 0.
    squatter.close();
    // The store already holds this very number, so an unchanged value must not be taken as nothing
    // to do.
    EXPECT_TRUE(awaitPortChange(service.setPort(port)).set);
    EXPECT_EQ(service.listeningPort(), port);
    EXPECT_TRUE(service.bindError().isEmpty());
    EXPECT_EQ(rawHttp(port, postRequest("/a/server_status", "")).status, 200);
}

TEST_F(HttpServiceTest, theLastAnsweredCallIsKeptWithItsOrigin) {
    QSignalSpy called(&service, &HttpService::called);
    // An invalid time means that no call has been answered yet.
    EXPECT_FALSE(service.lastCall().at.isValid());
    const QByteArray fromPos = "POST /a/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Origin: https://pos.example.com\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(rawHttp(port, fromPos).status, 200);
    EXPECT_EQ(called.size(), 1);
    EXPECT_TRUE(service.lastCall().at.isValid());
    EXPECT_EQ(service.lastCall().origin, QStringLiteral("https://pos.example.com"));
    // A refused call is not the POS getting through.
    ASSERT_EQ(rawHttp(port, "POST /a/server_status HTTP/1.1\r\nHost: evil.example\r\n"
                            "Content-Length: 0\r\n\r\n")
                  .status,
              403);
    EXPECT_EQ(called.size(), 1);
}

TEST(PathSegments, splitAndDecode) {
    EXPECT_EQ(pathSegments("/a/b"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The empty last segment is kept, which is why a call path with a trailing slash has three
    // segments and is refused.
    EXPECT_EQ(pathSegments("/a/b/"), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_EQ(pathSegments("/a%20b/c"), (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));
    // The root path gives an empty list, not a list with one empty segment.
    EXPECT_TRUE(pathSegments("/").isEmpty());
}

} // namespace
