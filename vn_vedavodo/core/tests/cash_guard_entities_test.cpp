/*
 * Pins down the plain value types of the cash recycler feature: the configuration, the device, and
 * the numeric codes, responses and summaries a status is built from. The path tested runs from
 * lenient JSON reading through fixed JSON and text output to equality and hashing. From there, a
 * response and an availability are combined into one device status, and several device statuses
 * are folded into one service status. Much of the checking concerns what counts as equal, since
 * each type uses a different part of its content for that. No server, storage or event loop is
 * involved, and the tests share no state.
 */
#include "core/entities/cash_guard_config.h"
#include "core/entities/cash_guard_device.h"
#include "core/entities/cash_guard_status.h"

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

// Comparing the dumped text instead of Json values also checks the order of the members and
// whether a value is written as a number or as text.
std::string dump(const Json& json) {
    return json.dump();
}

// Sets the external status and nothing else. The members left out fall back to their defaults, so
// webStatus reads as 0, which is ok.
CashGuardDeviceStatusResponse responseWith(int externalStatus) {
    return CashGuardDeviceStatusResponse(Json{{"externalStatus", externalStatus}});
}

} // namespace

TEST(CashGuardConfig, readsDefaultsAndUsableMembers) {
    const CashGuardConfig defaults(Json::object());
    EXPECT_EQ(defaults.toString(),
              "CashGuardConfig{server: localhost, port: 81, path: /CashGuardWebAPI, username: user}");
    EXPECT_EQ(defaults.endpointUrl(), "http://localhost:81/CashGuardWebAPI");
    EXPECT_EQ(dump(defaults.toJson()),
              R"({"server":"localhost","port":81,"path":"/CashGuardWebAPI","username":"user"})");

    // A port held as text is still read as a number, and members that are absent take their
    // defaults one by one; a partial object does not discard the whole configuration.
    const CashGuardConfig stored(Json{{"server", "10.0.0.5"}, {"port", "8080"}});
    EXPECT_EQ(stored.server, "10.0.0.5");
    EXPECT_EQ(stored.port, 8080);
    EXPECT_EQ(stored.path, "/CashGuardWebAPI");
    EXPECT_EQ(stored.username, "user");

    // A value of the wrong type falls back to the default for that member alone: 80.5 is a number
    // but not a whole one, so the port becomes 81. An empty text is still a text, so username
    // stays empty and is not replaced by "user".
    const CashGuardConfig mistyped(Json{{"server", 7}, {"port", 80.5}, {"path", nullptr}, {"username", ""}});
    EXPECT_EQ(mistyped.server, "localhost");
    EXPECT_EQ(mistyped.port, 81);
    EXPECT_EQ(mistyped.path, "/CashGuardWebAPI");
    EXPECT_EQ(mistyped.username, "");
}

TEST(CashGuardConfig, validNeedsServerAndPortInRange) {
    struct Case {
        const char* server;
        std::int64_t port;
        bool valid;
    };
    // Both ends of the range count as valid, 1 and 65535. The port is a 64-bit number, so 65536
    // and -81 arrive here unchanged and can be rejected; in 16 bits 65536 would have wrapped to 0.
    for (const Case& c :
         {Case{"localhost", 0, false}, Case{"localhost", 1, true}, Case{"localhost", 65535, true},
          Case{"localhost", 65536, false}, Case{"localhost", -81, false}, Case{"", 81, false}}) {
        CashGuardConfig config;
        config.server = QString::fromLatin1(c.server);
        config.port = c.port;
        EXPECT_EQ(config.valid(), c.valid) << c.server << ":" << c.port;
    }
}

TEST(CashGuardConfig, equalityAndHashFollowEveryField) {
    const CashGuardConfig base;
    CashGuardConfig other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base), qHash(other));
    other.username = QStringLiteral("admin");
    EXPECT_NE(base, other);

    // Equal texts in two fields must not cancel out in the hash the dialog compares.
    CashGuardConfig same;
    same.server = QStringLiteral("a");
    same.username = QStringLiteral("a");
    // A plain XOR of the field hashes would give h(a)^h(a) = 0 here and h(b)^h(b) = 0 after the
    // change. With port and path the same in both, the two results would be equal and the edit
    // would go unnoticed.
    CashGuardConfig changed = same;
    changed.server = QStringLiteral("b");
    changed.username = QStringLiteral("b");
    EXPECT_NE(qHash(same), qHash(changed));
}

TEST(CashGuardDevice, readsWritesAndComparesById) {
    // The input order is mixed and has an extra member on purpose. Output keeps the fixed order
    // id, name, cId and drops what the device does not know.
    const CashGuardDevice device(Json{{"cId", "CG1"}, {"name", "Counter"}, {"id", "abc"}, {"extra", 1}});
    EXPECT_EQ(dump(device.toJson()), R"({"id":"abc","name":"Counter","cId":"CG1"})");
    EXPECT_EQ(device.toString(), "CashGuardDevice{id: abc, name: Counter, cId: CG1}");
    EXPECT_TRUE(device.valid());
    // A name alone is not enough, and the next line shows that id and cId without a name are not
    // enough either.
    EXPECT_FALSE(CashGuardDevice(Json{{"name", "Counter"}}).valid());
    EXPECT_FALSE(CashGuardDevice(Json{{"cId", "CG1"}, {"id", "abc"}}).valid());

    CashGuardDevice renamed = device;
    renamed.name = QStringLiteral("Bar");
    // Equality means "the same device", so a renamed copy still equals the original. Code that has
    // to notice an edit must compare dataHashCode instead.
    EXPECT_EQ(renamed, device);
    EXPECT_NE(renamed.dataHashCode(), device.dataHashCode());
}

TEST(CashGuardDevice, dataHashSeesEditsThatAPlainXorMisses) {
    CashGuardDevice before(Json{{"id", "abc"}, {"name", "CG1"}, {"cId", "CG1"}});
    CashGuardDevice after = before;
    // Name and cId hold equal text both before and after, so their hashes would cancel out under
    // XOR: CG1 with CG1 gives 0, and CG2 with CG2 gives 0 as well.
    after.name = after.cId = QStringLiteral("CG2");
    EXPECT_NE(before.dataHashCode(), after.dataHashCode());

    // XOR ignores order, so exchanging name and cId would leave such a hash unchanged. The data
    // hash therefore has to depend on which field a text stands in.
    CashGuardDevice swapped(Json{{"id", "abc"}, {"name", "X"}, {"cId", "Y"}});
    CashGuardDevice original(Json{{"id", "abc"}, {"name", "Y"}, {"cId", "X"}});
    EXPECT_NE(swapped.dataHashCode(), original.dataHashCode());
}

TEST(CashGuardEnumerations, codesAndTextForms) {
    struct External {
        std::int64_t code;
        CashGuardDeviceExternalStatus status;
        const char* text;
    };
    // 5 is the highest code with a meaning of its own. 6, 7 and negative codes become unknown
    // instead of being cast to an enumerator that does not exist.
    for (const External& c : {External{0, CashGuardDeviceExternalStatus::deviceFail, "DeviceFail"},
                              External{2, CashGuardDeviceExternalStatus::paymentOngoing, "PaymentOngoing"},
                              External{5, CashGuardDeviceExternalStatus::deviceLoggedOut, "DeviceLoggedOut"},
                              External{6, CashGuardDeviceExternalStatus::unknown, "Unknown"},
                              External{7, CashGuardDeviceExternalStatus::unknown, "Unknown"},
                              External{-1, CashGuardDeviceExternalStatus::unknown, "Unknown"}}) {
        EXPECT_EQ(externalStatusFromValue(c.code), c.status) << c.code;
        EXPECT_EQ(toString(c.status), QLatin1String(c.text));
    }
    struct Web {
        std::int64_t code;
        CashGuardDeviceWebStatus status;
    };
    // The web codes have a different limit: 4 is still known, while 5 is already unknown. The two
    // conversions must not be exchanged, because 5 means deviceLoggedOut as an external status.
    for (const Web& c :
         {Web{0, CashGuardDeviceWebStatus::ok}, Web{4, CashGuardDeviceWebStatus::notSupported},
          Web{5, CashGuardDeviceWebStatus::unknown}, Web{-3, CashGuardDeviceWebStatus::unknown}})
        EXPECT_EQ(webStatusFromValue(c.code), c.status) << c.code;
    EXPECT_EQ(value(CashGuardDeviceWebStatus::unknown), -1);
    EXPECT_EQ(value(CashGuardDeviceExternalStatus::unknown), -1);
    // These three enumerations print as type name, dot, enumerator, whereas the external status
    // above prints a bare capitalised word. Code that shows or compares the texts depends on that
    // difference.
    EXPECT_EQ(toString(CashGuardAvailability::serverOffline), "CashGuardAvailability.serverOffline");
    EXPECT_EQ(toString(CashGuardDeviceWebStatus::wrongAmount), "CashGuardDeviceWebStatus.wrongAmount");
    EXPECT_EQ(toString(CashGuardDeviceStatus::paymentFail), "CashGuardDeviceStatus.paymentFail");
}

TEST(CashGuardDeviceStatusResponse, readsServerKeysAndWritesItsOwn) {
    // The names differ by direction: the id is read from "tID" but written as "tId". Numbers may
    // arrive as text, as with "2" and "2200". The web code 9 has no meaning of its own, so it is
    // written back as -1 and the original number is lost.
    const CashGuardDeviceStatusResponse response(Json{{"webStatus", 9},
                                                      {"externalStatus", "2"},
                                                      {"changeDispensed", 27},
                                                      {"insertedAmount", "2200"},
                                                      {"errorCode", 3},
                                                      {"tID", "abc"}});
    EXPECT_EQ(response.webStatus, CashGuardDeviceWebStatus::unknown);
    EXPECT_EQ(response.externalStatus, CashGuardDeviceExternalStatus::paymentOngoing);
    EXPECT_EQ(response.insertedAmount, 2200);
    EXPECT_EQ(response.toString(), "PaymentOngoing");
    EXPECT_EQ(
        dump(response.toJson()),
        R"({"webStatus":-1,"externalStatus":2,"changeDispensed":27,"insertedAmount":2200,"errorCode":3,"tId":"abc"})");

    // Absent codes read as 0: webStatus ok, externalStatus deviceFail.
    const CashGuardDeviceStatusResponse empty(Json::object());
    EXPECT_EQ(empty.webStatus, CashGuardDeviceWebStatus::ok);
    EXPECT_EQ(empty.externalStatus, CashGuardDeviceExternalStatus::deviceFail);
    EXPECT_EQ(empty.tId, "");
    // Reading the written -1 again gives unknown once more, so writing and reading back is stable
    // even for codes that were not understood.
    EXPECT_EQ(responseWith(7).toJson()["externalStatus"], -1);

    CashGuardDeviceStatusResponse other = response;
    EXPECT_EQ(other, response);
    EXPECT_EQ(qHash(other), qHash(response));
    other.tId = QStringLiteral("abd");
    EXPECT_NE(other, response);
}

TEST(CashGuardDeviceStatusData, derivesTheDeviceStatus) {
    const CashGuardDevice device(Json{{"id", "d1"}, {"name", "A"}, {"cId", "CG1"}});
    struct Case {
        CashGuardAvailability availability;
        std::optional<int> externalStatus; // nothing: no response
        CashGuardDeviceStatus status;
        bool online;
    };
    using A = CashGuardAvailability;
    using S = CashGuardDeviceStatus;
    // Availability is looked at first: serverOffline and unknown both give serverOffline, even
    // with a ready response at hand. The value unavailable does not block the response. deviceFail
    // is reached in three ways: no response, code 0 and an unknown code such as 9. Only the last
    // of these counts as online, so the status alone does not tell whether the device is online.
    const Case cases[] = {
        {A::serverOffline, 1, S::serverOffline, false},
        {A::unknown, 1, S::serverOffline, false},
        {A::available, std::nullopt, S::deviceFail, false},
        {A::available, 0, S::deviceFail, false},
        {A::available, 1, S::deviceReady, true},
        {A::unavailable, 1, S::deviceReady, true},
        {A::available, 2, S::paymentOngoing, true},
        {A::available, 3, S::paymentSuccess, true},
        {A::available, 4, S::paymentFail, true},
        {A::unavailable, 5, S::deviceLoggedOut, true},
        {A::available, 9, S::deviceFail, true},
    };
    for (const Case& c : cases) {
        std::optional<CashGuardDeviceStatusResponse> response;
        // Leaving the optional empty is how a case without a response is passed on. A default
        // response would differ, because it would carry code 0.
        if (c.externalStatus)
            response = responseWith(*c.externalStatus);
        const CashGuardDeviceStatusData data(device, c.availability, response);
        EXPECT_EQ(data.status(), c.status)
            << name(c.availability).toStdString() << " " << c.externalStatus.value_or(-9);
        EXPECT_EQ(data.deviceIsOnline(), c.online);
        EXPECT_EQ(data.toString(), name(c.status));
    }

    // The three inequalities change one part at a time, the response being removed, the
    // availability and the response code, so each of these must take part in the comparison.
    const CashGuardDeviceStatusData a(device, A::available, responseWith(1));
    EXPECT_EQ(a, CashGuardDeviceStatusData(device, A::available, responseWith(1)));
    EXPECT_NE(a, CashGuardDeviceStatusData(device, A::available));
    EXPECT_NE(a, CashGuardDeviceStatusData(device, A::unavailable, responseWith(1)));
    EXPECT_NE(a, CashGuardDeviceStatusData(device, A::available, responseWith(2)));
}

TEST(CashGuardServiceStatus, highestStatusAndEquality) {
    using S = CashGuardDeviceStatus;
    struct Case {
        QList<S> statuses;
        S highest;
    };
    // The rows fix the ranking: a ready device outranks a failed one, a failed payment outranks a
    // ready device, and a successful payment outranks one still going on. An empty map gives
    // unknown.
    const Case cases[] = {
        {{}, S::unknown},
        {{S::deviceReady, S::deviceFail}, S::deviceReady},
        {{S::deviceReady, S::paymentFail}, S::paymentFail},
        {{S::serverOffline, S::serverOffline}, S::serverOffline},
        {{S::paymentSuccess, S::deviceLoggedOut, S::paymentOngoing}, S::paymentSuccess},
    };
    for (const Case& c : cases) {
        // Running numbers serve as keys so that equal statuses stay separate entries. The row with
        // serverOffline twice therefore really holds two devices.
        QHash<QString, S> map;
        for (qsizetype i = 0; i < c.statuses.size(); ++i)
            map.insert(QString::number(i), c.statuses[i]);
        EXPECT_EQ(CashGuardServiceStatus(int(map.size()), map).highestStatus(), c.highest)
            << name(c.highest).toStdString();
    }

    // The maps differ in both entries, yet both have two devices and deviceReady as the highest
    // status. Equality and hash use the count and that result, not the individual devices, so a
    // change hidden behind a higher status does not make two summaries unequal.
    const CashGuardServiceStatus one(2, {{"a", S::deviceReady}, {"b", S::deviceFail}});
    const CashGuardServiceStatus two(2, {{"a", S::serverOffline}, {"b", S::deviceReady}});
    EXPECT_EQ(one, two);
    EXPECT_EQ(qHash(one), qHash(two));
    EXPECT_NE(one, CashGuardServiceStatus(3, {{"a", S::deviceReady}}));
    EXPECT_EQ(one.toString(),
              "CashGuardServiceStatus{numDevices: 2, highestStatus: CashGuardDeviceStatus.deviceReady}");
}
