/*
 * Checks EcTerminal on its own, without a service or a file: reading from JSON, writing back, the
 * rules for a usable entry, equality, change detection and sorting. Most tests are tables whose
 * rows are run by one loop, so a new rule usually means a new row. Reading is lenient and replaces
 * what it cannot use with defaults, while checkEcTerminal then decides which link an entry uses
 * and what stops it from being used. The last tests cover the functions for typed addresses, ZVT
 * passwords and the list order.
 */
#include "core/entities/ec_terminal.h"
#include "core/services/ec_terminal_service.h"

#include <gtest/gtest.h>

#include <functional>

using vn_easyzvt::EasyZvtCom;
using vn_easyzvt::EasyZvtTyp;
using vn_json::Json;
using vn_vedavodo::CardDriver;
using vn_vedavodo::CardLink;
using vn_vedavodo::EcTerminal;
using vn_vedavodo::EcTerminalCheck;
using vn_vedavodo::EcTerminalService;
using vn_vedavodo::ReceiptCharset;

// Each row changes a fresh terminal from createNewTerminal, so its label names all that differs
// from a new one. Address and port matter only on the network, the speed only on a serial port,
// the register number on both.
TEST(ec_terminal, validityDependsOnConnectionKind) {
    struct Case {
        const char* label;
        std::function<void(EcTerminal&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"new terminal without address", [](EcTerminal&) {}, false},
        {"network with address", [](EcTerminal& t) { t.ip = QStringLiteral("192.168.1.20"); }, true},
        {"network with port 0",
         [](EcTerminal& t) {
             t.ip = QStringLiteral("192.168.1.20");
             t.port = 0;
         },
         false},
        {"serial without address", [](EcTerminal& t) { t.com = EasyZvtCom::COM; }, true},
        {"serial with speed 0",
         [](EcTerminal& t) {
             t.com = EasyZvtCom::COM;
             t.comSpeed = 0;
         },
         false},
        {"register number 0",
         [](EcTerminal& t) {
             t.ip = QStringLiteral("192.168.1.20");
             t.kasseNr = 0;
         },
         false},
        {"serial with register number 0",
         [](EcTerminal& t) {
             t.com = EasyZvtCom::COM;
             t.kasseNr = 0;
         },
         false},
        {"empty name, stop bits 0",
         [](EcTerminal& t) {
             t.ip = QStringLiteral("10.0.0.1");
             t.name.clear();
             t.comStop = 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, so that no change carries over into the next.
        EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Counter 1"));
        c.change(terminal);
        EXPECT_EQ(terminal.valid(), c.valid);
    }
}

// Entries as they may stand in ec_terminals.json, written by the dialog or by hand: what their
// payments run over, and whether they can be used.
TEST(ec_terminal, checkSaysTheLinkAndWhetherAnEntryIsUsable) {
    // The link and the usability are separate answers: an entry with a ZVT driver and a bad port
    // still reports zvtNetwork, and the problems say why it cannot be used.
    struct Case {
        const char* json;
        CardLink link;
        // False in each row, as the ZVT driver has a link for both connection kinds, network and
        // serial.
        bool driverWithoutLink;
        bool usable;
        // The exact text, with the problems joined by a comma. The last row fixes their order:
        // register number, then address, then port.
        const char* problems;
    };
    // The port rows mark both ends of the range: 1 and 65535 are usable, 0, 65536 and -20007 are
    // not. An address of blanks counts as none. Port 0 and an empty address do no harm on a serial
    // port, and a simulated terminal is held to the same rules as a real one.
    const Case cases[] = {
        {R"({"com":"LAN","ip":"192.0.2.1","port":20007,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork,
         false, true, ""},
        {R"({"com":"LAN","ip":"192.0.2.1","port":20007,"kasseNr":1})", CardLink::simulated, false, true, ""},
        {R"({"com":"COM","comSpeed":9600,"kasseNr":1})", CardLink::simulated, false, true, ""},
        // ZVT on a serial port runs over the serial link.
        {R"({"com":"COM","comSpeed":9600,"kasseNr":1,"driver":"zvt"})", CardLink::zvtSerial, false, true, ""},
        {R"({"com":"COM","comSpeed":9600,"kasseNr":1,"driver":"ZVT"})", CardLink::zvtSerial, false, true, ""},
        {R"({"com":"COM","comSpeed":0,"kasseNr":1,"driver":"zvt"})", CardLink::zvtSerial, false, false,
         "no serial speed"},
        {R"({"com":"COM","kasseNr":1,"port":0,"ip":""})", CardLink::simulated, false, true, ""},
        {R"({"com":"LAN","ip":"","port":20007,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork, false,
         false, "no address"},
        {R"({"com":"LAN","ip":"  ","port":20007,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork, false,
         false, "no address"},
        {R"({"com":"LAN","ip":"192.0.2.1","port":1,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork, false,
         true, ""},
        {R"({"com":"LAN","ip":"192.0.2.1","port":65535,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork,
         false, true, ""},
        {R"({"com":"LAN","ip":"192.0.2.1","port":65536,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork,
         false, false, "port out of range"},
        {R"({"com":"LAN","ip":"192.0.2.1","port":0,"kasseNr":1})", CardLink::simulated, false, false,
         "port out of range"},
        {R"({"com":"LAN","ip":"192.0.2.1","port":-20007,"kasseNr":1,"driver":"zvt"})", CardLink::zvtNetwork,
         false, false, "port out of range"},
        {R"({"com":"LAN","ip":"","port":70000,"kasseNr":0,"driver":"zvt"})", CardLink::zvtNetwork, false,
         false, "no register number, no address, port out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Goes through the JSON reader, so defaults apply before the check. An entry without
        // comSpeed gets 9600 and is usable, while a written 0 stays 0 and gives "no serial speed".
        const EcTerminal terminal(Json::parse(c.json));
        const EcTerminalCheck check = vn_vedavodo::checkEcTerminal(terminal);
        EXPECT_EQ(check.link, c.link);
        EXPECT_EQ(check.driverWithoutLink, c.driverWithoutLink);
        EXPECT_EQ(check.usable(), c.usable);
        EXPECT_EQ(check.problems(), QString::fromUtf8(c.problems));
        // valid() and isReal() must agree with the check in each row. If they had rules of their
        // own, the list and the payment could judge the same entry differently.
        EXPECT_EQ(terminal.valid(), c.usable);
        EXPECT_EQ(terminal.isReal(), c.link != CardLink::simulated);
    }
}

// A wrong type or an unknown value must not make reading fail, since one bad field would otherwise
// cost the whole entry. Range is not judged here: a number such as port 0 is taken as it is and
// left to the check.
TEST(ec_terminal, readsAnyObjectWithDefaults) {
    struct Case {
        const char* json;
        std::function<void(const EcTerminal&)> check;
    };
    // Numbers are also accepted as text, so "3" gives register number 3, while "x" falls back to
    // port 22000. The connection kind is matched exactly: "com" in small letters is not "COM" and
    // becomes LAN. A typ that is not known, such as 7, becomes Allgemein.
    const Case cases[] = {
        {R"({})",
         [](const EcTerminal& t) {
             EXPECT_EQ(t.com, EasyZvtCom::LAN);
             EXPECT_EQ(t.comSpeed, 9600);
             EXPECT_EQ(t.comStop, 1);
             EXPECT_EQ(t.port, 22000);
             EXPECT_EQ(t.typ, EasyZvtTyp::Allgemein);
             EXPECT_EQ(t.kasseNr, 1);
             EXPECT_FALSE(t.kasseDruck);
             EXPECT_EQ(t.driver, CardDriver::simulated) << "files without the key keep simulating";
             EXPECT_EQ(t.charset, ReceiptCharset::cp437);
             EXPECT_TRUE(t.terminalId.isEmpty() && t.ip.isEmpty() && t.password.isEmpty());
         }},
        {R"({"com": "COM"})", [](const EcTerminal& t) { EXPECT_EQ(t.com, EasyZvtCom::COM); }},
        {R"({"com": "com"})", [](const EcTerminal& t) { EXPECT_EQ(t.com, EasyZvtCom::LAN); }},
        {R"({"com": 1})", [](const EcTerminal& t) { EXPECT_EQ(t.com, EasyZvtCom::LAN); }},
        {R"({"typ": 12})", [](const EcTerminal& t) { EXPECT_EQ(t.typ, EasyZvtTyp::MyPos); }},
        {R"({"typ": "12"})", [](const EcTerminal& t) { EXPECT_EQ(t.typ, EasyZvtTyp::MyPos); }},
        {R"({"typ": 7})", [](const EcTerminal& t) { EXPECT_EQ(t.typ, EasyZvtTyp::Allgemein); }},
        {R"({"kasseDruck": 1})", [](const EcTerminal& t) { EXPECT_TRUE(t.kasseDruck); }},
        {R"({"kasseNr": "3", "port": "x"})",
         [](const EcTerminal& t) {
             EXPECT_EQ(t.kasseNr, 3);
             EXPECT_EQ(t.port, 22000);
         }},
        {R"({"driver": "zvt", "charset": "latin1"})",
         [](const EcTerminal& t) {
             EXPECT_EQ(t.driver, CardDriver::zvt);
             EXPECT_EQ(t.charset, ReceiptCharset::latin1);
         }},
        // Anything but "zvt" simulates: a typo must never make staff believe a result is real,
        // and it must not send a payment to a device that was never meant to get one.
        {R"({"driver": "easyzvt", "charset": "utf8"})",
         [](const EcTerminal& t) {
             EXPECT_EQ(t.driver, CardDriver::simulated);
             EXPECT_EQ(t.charset, ReceiptCharset::cp437);
         }},
        {R"({"driver": true})", [](const EcTerminal& t) { EXPECT_EQ(t.driver, CardDriver::simulated); }},
        {R"({"password": "pw"})", [](const EcTerminal& t) { EXPECT_EQ(t.password, QStringLiteral("pw")); }},
        {R"({"com": "COM", "serialPort": " /dev/serial/by-id/usb-Terminal "})",
         [](const EcTerminal& t) {
             EXPECT_EQ(t.serialPort, QStringLiteral("/dev/serial/by-id/usb-Terminal"));
         }},
        {R"({"serialPort": 3})", [](const EcTerminal& t) { EXPECT_TRUE(t.serialPort.isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The terminal is a temporary that lives until the check returns, so a check may read it
        // but must not keep a reference to it.
        c.check(EcTerminal(Json::parse(c.json)));
    }
}

// The order of the keys is part of what is tested, so the whole text is compared and not single
// values.
TEST(ec_terminal, writesItsFieldsInOrderWithoutThePassword) {
    EcTerminal terminal;
    terminal.terminalId = QStringLiteral("id-1");
    terminal.name = QStringLiteral("Theke");
    terminal.com = EasyZvtCom::COM;
    terminal.typ = EasyZvtTyp::MyPos;
    terminal.password = QStringLiteral("s3cret");
    terminal.kasseNr = 2;
    terminal.kasseDruck = true;
    const Json json = terminal.toJson();
    // The connection kind is written as text but typ as a number, here 12 for MyPos. Driver,
    // charset and serial port are absent because they are at their defaults, so files that do not
    // use them stay as they were.
    EXPECT_EQ(
        vn_json::dumpJson(json),
        R"({"terminalId":"id-1","name":"Theke","com":"COM","comSpeed":9600,"comStop":1,"ip":"","port":22000,)"
        R"("typ":12,"kasseNr":2,"kasseDruck":true})");

    // Reading back and writing again must give the same JSON. The password is the one value set
    // above that does not survive this way, which is why the service has to carry it separately.
    const EcTerminal read(json);
    EXPECT_EQ(read.toJson(), json);
    EXPECT_TRUE(read.password.isEmpty());
    // The text form leaves the password out as well, so printing a terminal does not reveal it.
    EXPECT_FALSE(terminal.toString().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(terminal.toString().startsWith(
        QStringLiteral("EcTerminal{terminalId: id-1, name: Theke, com: EasyZvtCom.COM")));

    terminal.driver = CardDriver::zvt;
    terminal.charset = ReceiptCharset::latin1;
    // Once they differ from the defaults, driver and charset are added after the older keys, whose
    // order does not change.
    EXPECT_TRUE(vn_json::dumpJson(terminal.toJson())
                    .ends_with(R"("kasseDruck":true,"driver":"zvt","charset":"latin1"})"));
    // The JSON is compared rather than the terminals, because == looks at the identifier only and
    // would not notice a lost field.
    EXPECT_EQ(EcTerminal(terminal.toJson()).toJson(), terminal.toJson());

    // The port comes last and only when set: an empty one means "search", as a file without it.
    terminal.serialPort = QStringLiteral("COM3");
    EXPECT_TRUE(vn_json::dumpJson(terminal.toJson()).ends_with(R"("charset":"latin1","serialPort":"COM3"})"));
    EXPECT_EQ(EcTerminal(terminal.toJson()).serialPort, QStringLiteral("COM3"));
    EXPECT_TRUE(terminal.toString().contains(QStringLiteral("serialPort: COM3")));
}

// Two questions are kept apart: == and qHash ask whether it is the same terminal, dataHashCode
// asks whether its content has changed. Using == to detect an edit would miss every change except
// one of the identifier.
TEST(ec_terminal, equalByIdentifierButDataHashSeesEveryField) {
    EcTerminal a;
    a.terminalId = QStringLiteral("same");
    a.name = QStringLiteral("one");
    EcTerminal b = a;
    b.name = QStringLiteral("two");
    EXPECT_EQ(a, b);
    // Equal values must have equal hashes, or a QHash or QSet could hold the same terminal twice.
    // Hence the name must not enter qHash.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a.dataHashCode(), b.dataHashCode());

    // The unchanged copy comes first: without it, a hash that differs on every call would pass the
    // checks for changes below.
    EcTerminal c = a;
    EXPECT_EQ(c.dataHashCode(), a.dataHashCode());
    // The password counts as content although toJson leaves it out. A hash made from the JSON
    // alone would not see that staff typed a new one.
    c.password = QStringLiteral("new");
    EXPECT_NE(c.dataHashCode(), a.dataHashCode());

    // Each of the next copies changes one field of a, so a field left out of the hash shows up by
    // itself.
    EcTerminal zvt = a;
    zvt.driver = CardDriver::zvt;
    EXPECT_NE(zvt.dataHashCode(), a.dataHashCode());
    EcTerminal latin1 = a;
    latin1.charset = ReceiptCharset::latin1;
    EXPECT_NE(latin1.dataHashCode(), a.dataHashCode());
    EcTerminal serial = a;
    serial.serialPort = QStringLiteral("/dev/ttyUSB0");
    EXPECT_NE(serial.dataHashCode(), a.dataHashCode());

    EcTerminal d = a;
    d.terminalId = QStringLiteral("other");
    EXPECT_FALSE(d == a);

    // Two fields changed together are still a change (the dialog saves only a changed terminal).
    EcTerminal lanZvt = a;
    // If the field hashes were simply added or combined with exclusive or, a step in one field
    // could be undone by a step in the other. LAN with zvt and COM with simulated must therefore
    // still give different results.
    lanZvt.com = vn_easyzvt::EasyZvtCom::LAN;
    lanZvt.driver = CardDriver::zvt;
    EcTerminal comSimulated = lanZvt;
    comSimulated.com = vn_easyzvt::EasyZvtCom::COM;
    comSimulated.driver = CardDriver::simulated;
    EXPECT_NE(comSimulated.dataHashCode(), lanZvt.dataHashCode());
}

// What staff may type as the address and, for a ZVT terminal, as the password.
TEST(ec_terminal, addressIsAnIpAddressOrAHostNameAndAZvtPasswordIsSixDigits) {
    const struct {
        const char* text;
        bool address;
    } addresses[] = {
        {"192.168.1.20", true},
        {"10.0.0.5", true},
        {"fe80::1", true},
        {"2001:db8::20", true},
        {"terminal", true},
        {"kasse-1.shop.local", true},
        {"TERMINAL1", true},
        {"1terminal", true}, // a label may start with a digit
        {"", false},
        {"kasse 1", false},
        {" 192.168.1.20", false},
        {"192.168.1.300", false}, // numbers in a row that make no IPv4 address
        {"192.168.1", true},      // the short form of 192.168.0.1, as the network functions read it
        {"-kasse", false},
        {"kasse-", false},
        {"kasse..local", false},
        {"kasse.", false},
        {"kasse_1", false},
        {"kässe", false},
        {"http://192.168.1.20", false},
        {"192.168.1.20:20007", false},
    };
    // Read as UTF-8 so that the name with the umlaut arrives as one letter. It is then refused for
    // being outside the permitted characters and not for a broken encoding.
    for (const auto& c : addresses)
        EXPECT_EQ(vn_vedavodo::isTerminalAddress(QString::fromUtf8(c.text)), c.address) << c.text;
    // One label may have up to 63 characters. The name with 64 has only 70 in total, far below the
    // limit for the whole name, so the label length alone is what refuses it.
    EXPECT_TRUE(vn_vedavodo::isTerminalAddress(QString(63, QLatin1Char('a')) + QStringLiteral(".local")));
    EXPECT_FALSE(vn_vedavodo::isTerminalAddress(QString(64, QLatin1Char('a')) + QStringLiteral(".local")));
    // The total is the letters plus the dots between them: 64 times 2 plus 63 gives 191.
    QStringList labels(64, QStringLiteral("ab")); // 64 labels: 191 characters
    EXPECT_TRUE(vn_vedavodo::isTerminalAddress(labels.join(QLatin1Char('.'))));
    // 85 times 2 plus 84 dots gives 254, one above the 253 characters a host name may have. The
    // labels are short, so only the total length can be the reason.
    labels = QStringList(85, QStringLiteral("ab")); // 254 characters
    EXPECT_FALSE(vn_vedavodo::isTerminalAddress(labels.join(QLatin1Char('.'))));

    // Exactly six digits: five and seven are refused, and so are a letter or a blank among them.
    // "000000" is accepted, so the password has to be handled as text, as a number would lose its
    // zeros.
    const struct {
        const char* text;
        bool password;
    } passwords[] = {
        {"123456", true}, {"000000", true},   {"12", false},     {"", false},
        {"12345", false}, {"1234567", false}, {"12345a", false}, {"123 456", false},
    };
    for (const auto& c : passwords)
        EXPECT_EQ(vn_vedavodo::isZvtPassword(QString::fromLatin1(c.text)), c.password) << c.text;
}

// Terminals are listed by register number, then by name, whatever order they come in.
TEST(ec_terminal, listOrderIsRegisterNumberThenNameThenIdentifier) {
    // Sets only the three fields the order looks at; everything else stays at its default.
    const auto terminal = [](const char* id, const char* name, qint64 kasseNr) {
        EcTerminal t;
        t.terminalId = QString::fromLatin1(id);
        t.name = QString::fromLatin1(name);
        t.kasseNr = kasseNr;
        return t;
    };
    // The entries differ from their neighbours in one respect each. t3 and t4 differ only in the
    // case of a letter, t5 and t6 only in the identifier, and t7 has a name that would come first
    // if the number 10 did not put it last.
    const QList<EcTerminal> expected{terminal("t1", "Theke", 1),   terminal("t2", "Bar", 2),
                                     terminal("t3", "eingang", 2), terminal("t4", "Eingang", 2),
                                     terminal("t5", "Lager", 2),   terminal("t6", "Lager", 2),
                                     terminal("t7", "Aussen", 10)};
    // Mixed by index, giving t7, t4, t1, t6, t3, t2, t5, so that no pass can come from a sort that
    // leaves the input alone.
    QList<EcTerminal> scrambled{expected[6], expected[3], expected[0], expected[5],
                                expected[2], expected[1], expected[4]};
    // std::sort does not keep the order of equal elements, so the comparison has to decide every
    // pair of different terminals. The identifier as the last key does that for t5 and t6.
    std::sort(scrambled.begin(), scrambled.end(), vn_vedavodo::listedBefore);
    QStringList ids;
    for (const EcTerminal& t : std::as_const(scrambled))
        ids << t.terminalId;
    // t4 comes before t3, so the capital letter goes first when names differ only in case. Yet
    // "eingang" stands before "Lager", which a plain comparison of character codes would turn
    // round: case counts only between otherwise equal names. Register numbers compare as numbers,
    // so 10 follows 2.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t4"),
                                QStringLiteral("t3"), QStringLiteral("t5"), QStringLiteral("t6"),
                                QStringLiteral("t7")}));
}
