/*
 * Builds JSON records for terminals, cash drawers and transactions, and gives dashboard tests a
 * fixture that runs the real services on them. A case passes its records to startServices, which
 * writes them to disk, builds the registry and waits until the three services report as many
 * entries as were given. openWindow then wires the window to those services through globals, so it
 * has to come after startServices. The finders below it look widgets up by object name and are of
 * use once the window is open.
 */
#pragma once

#include "ui/app_wiring.h"
#include "ui/pages/dashboard_transaction_list.h"
#include "ui/pages/dashboard_widget.h"
#include "ui/theming.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/transaction_list_tile.h"
#include "ui_test_support.h"
#include "vn_json/vn_json_impl.h"
#include "vn_storage_repository/stored_file.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace vn::test {

using vn_json::Json;

// An EC terminal on the network, as "ec_terminals.json" keeps it.
inline Json terminalJson(const QString& id = QStringLiteral("T1"),
                         const QString& name = QStringLiteral("Counter 1")) {
    // Two terminals made here differ in id and name alone and share address and port. The address
    // comes from a block reserved for documentation.
    return Json{{"terminalId", id.toStdString()},
                {"name", name.toStdString()},
                {"com", "LAN"},
                {"ip", "192.0.2.10"},
                {"port", 20007},
                {"kasseNr", 1},
                {"kasseDruck", true}};
}

inline Json cashGuardDeviceJson(const QString& name = QStringLiteral("Drawer 1")) {
    return Json{{"id", "cg-1"}, {"name", name.toStdString()}, {"cId", "CG1"}};
}

// A stored transaction; `finalStatus` null while it is pending.
inline Json transactionJson(const QString& transactionId, const QString& timeCreated, const Json& device,
                            bool onTerminal, const Json& startRequest, const Json& finalStatus = Json()) {
    // The device goes under one of two keys and the other key is null. With onTerminal true,
    // "terminal" holds the device and "cashGuardDevice" is null.
    Json json{{"transactionId", transactionId.toStdString()},
              {"timeCreated", timeCreated.toStdString()},
              {"startRequest", startRequest},
              {"terminal", onTerminal ? device : Json()},
              {"cashGuardDevice", onTerminal ? Json() : device}};
    // A pending transaction has no "finalStatusResponse" key at all, rather than a key that holds
    // null.
    if (!finalStatus.is_null())
        json["finalStatusResponse"] = finalStatus;
    return json;
}

// The price is in cents, so 250 is shown as €2.50. The terminal id matches the default of
// terminalJson.
inline Json paymentRequest(const QString& id, std::int64_t price, const char* type = "payment") {
    return Json{{"id", id.toStdString()}, {"terminalId", "T1"}, {"price", price}, {"type", type}};
}

inline Json finalStatus(const char* status, std::int64_t receiptNumber = 0,
                        const QString& message = QString()) {
    // The receipt number is stored under "transactionId", the same key that holds the text id of
    // the whole record in transactionJson. The two are different values.
    return Json{{"id", "A"},
                {"status", status},
                {"transactionId", receiptNumber},
                {"message", message.toStdString()}};
}

// The dashboard inside the real window, over the real services of a registry of the case's own.
// The files of the documents folder are written before the registry is built, as an earlier run
// left them.
class DashboardTest : public AppWindowTest {
protected:
    struct Files {
        std::vector<Json> terminals = {};
        std::vector<Json> cashGuardDevices = {};
        std::vector<Json> transactions = {};
    };

    void startServices() { startServices(Files{}); }
    void startServices(const Files& files) {
        // writeList builds its paths from this folder, so it has to be set before the first list
        // is written.
        documents = registry.documents();
        writeList(QStringLiteral("ec_terminals.json"), files.terminals);
        writeList(QStringLiteral("cg_devices.json"), files.cashGuardDevices);
        writeList(QStringLiteral("transactions.json"), files.transactions);
        vn_vedavodo::GlobalsOptions options;
        // Short delays keep a case with a drawer from waiting long. They must be set before build
        // takes the options.
        options.cashGuardTimings.firstPollDelay = std::chrono::milliseconds(20);
        options.cashGuardTimings.connectTimeout = std::chrono::milliseconds(500);
        globals = &registry.build(std::move(options));
        // The lists are read when the event loop first runs.
        VN_ASSERT_EVENTUALLY(globals->ecTerminalService().allTerminals().size() ==
                                 static_cast<qsizetype>(files.terminals.size()) &&
                             globals->cashGuardService().allDevices().size() ==
                                 static_cast<qsizetype>(files.cashGuardDevices.size()) &&
                             globals->transactionService().allTransactions().size() ==
                                 static_cast<qsizetype>(files.transactions.size()));
    }

    // The window with its pages over the registry's services, the dashboard first.
    void openWindow(rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English) {
        // The base class has to open the window first, because the wiring dereferences app.
        AppWindowTest::openWindow(language);
        vn_vedavodo::wireAppWidget(*app, *globals);
        VN_ASSERT_EVENTUALLY(dashboard() != nullptr && dashboard()->listsShown());
    }

    // Null while another page is open, which is why openWindow tests the pointer before it asks
    // for the lists.
    [[nodiscard]] vn_vedavodo::DashboardWidget* dashboard() const {
        return qobject_cast<vn_vedavodo::DashboardWidget*>(page());
    }
    [[nodiscard]] vn_vedavodo::DecoratedCard* card(const QString& name) const {
        return find<vn_vedavodo::DecoratedCard>(name + QStringLiteral("Card"));
    }
    [[nodiscard]] QString statusText(const QString& name) const {
        return find<QLabel>(name + QStringLiteral("Status"))->text();
    }
    [[nodiscard]] QTabWidget* tabs() const { return find<QTabWidget>(QStringLiteral("transactionTabs")); }
    [[nodiscard]] vn_vedavodo::DashboardTransactionList* list(const QString& name) const {
        return find<vn_vedavodo::DashboardTransactionList>(name);
    }

    CaseRegistry registry;
    QString documents;
    vn_vedavodo::Globals* globals = nullptr;

private:
    void writeList(const QString& fileName, const std::vector<Json>& list) {
        // An empty list leaves no file behind, so the service starts as if nothing had ever been
        // stored.
        if (list.empty())
            return;
        const Json file{{"all", list}};
        ASSERT_TRUE(vn_storage_repository::stored_file::writeAtomically(
            QDir(documents).filePath(fileName), QByteArray::fromStdString(file.dump())));
    }
};

} // namespace vn::test
