#pragma once

#include "ui/pages/app_page.h"

#include <functional>
#include <vector>

class QTableWidget;
class QAbstractButton;
class QLabel;

namespace vn_vedavodo {

class ContentCard;

// Where the information page takes its run-time facts from. The easyZVT driver and the HTTP
// service are wired in by the application root; an empty source reads as "No" or as an empty
// value, and without `platformVersion` the operating-system row stays empty.
struct AppInformationSources {
    std::function<bool()> easyZvtInstalled{};
    std::function<bool()> httpListening{};
    std::function<QString()> httpLink{};
    // Asks for the operating system's description; `answer` may run later, or never.
    std::function<void(std::function<void(const QString&)> answer)> platformVersion{};
    // Where the entry that starts the app at login lives; empty when there is none.
    std::function<QString()> autostartEntry{};
    // The folder of the stored files (transactions, terminals, devices).
    std::function<QString()> dataFolder{};
    // The port the POS interface is set to.
    std::function<int()> httpPort{};
};

// The run-time facts for staff and support: version, program path, data folder, log file, the
// POS interface's port and state, easyZVT, operating system (and what only one platform has) and
// the autostart entry. Behind a switch for support, off at each opening, every environment
// variable follows. A click on a row copies its value. Since customers can see this screen,
// values of variables whose names mark a secret are shown and copied masked, and so are the
// credentials in URLs of every other value.
class AppInformation final : public AppPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppInformation)

public:
    static constexpr int longValueLength = 80;
    static constexpr qreal longValueScale = 0.66;

    explicit AppInformation(AppInformationSources sources, QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* table() const { return _table; }
    [[nodiscard]] ContentCard* card() const { return _card; }
    // Shows the environment variables below the app's own facts.
    [[nodiscard]] QAbstractButton* supportDetailsSwitch() const { return _supportDetails; }

    // Whether an environment variable's name marks a secret (PASSWORD, PASSWD, SECRET, TOKEN,
    // KEY or CREDENTIAL in any case).
    [[nodiscard]] static bool isSecretName(const QString& name);
    [[nodiscard]] static QString maskedValue();

protected:
    void build() override;

private:
    struct Row {
        QString property;
        QString value;
        bool environment = false;
    };

    [[nodiscard]] std::vector<Row> rows() const;
    void copyRow(int row);

    AppInformationSources _sources;
    QString _operatingSystem;
    ContentCard* _card;
    QTableWidget* _table;
    QAbstractButton* _supportDetails;
    QLabel* _supportDetailsLabel;
    std::vector<Row> _shownRows;
};

} // namespace vn_vedavodo
