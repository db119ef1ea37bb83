#pragma once

#include "core/entities/ec_terminal.h"
#include "core/services/transaction_service.h"

#include "ui/widgets/editable_combofield.h"

#include <QDialog>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

class QLabel;
class QTableWidget;

namespace vn_vedavodo {

class ButtonWidget;
class EditableBinaryField;
class EditableComboField;
class EditableTextField;

// The modal dialogs of the terminals page. Each opens without blocking (`open()`), deletes itself
// once closed and hands its result to `done`: the result, or nothing when it was cancelled or
// dismissed (Escape).

// Edits the terminal it was given, row by row: name, connection (COM, ComSpeed, ComStop, serial
// port, IP address, port), type, password, register number, who prints the receipt, how card
// payments run (simulated or real over ZVT) and the receipt characters of a ZVT terminal. The
// serial rows can be edited only for a serial connection, the address rows only for a network
// connection. The serial port is one the computer lists, the automatic search, or any path typed
// in. The save button works only while the terminal is valid, its address is an IP address or a
// host name, a ZVT terminal has a six-digit password, its driver fits its connection and,
// when it is edited, it differs from what it was when the dialog opened; it closes the dialog
// with the terminal.
// A new terminal takes real card payments over ZVT unless staff choose otherwise; until they
// choose, its driver follows the connection. A stored terminal keeps its driver.
class EcTerminalFormDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EcTerminalFormDialogWidget)

public:
    using Done = std::function<void(std::optional<EcTerminal>)>;
    static constexpr int rowCount = 13;
    static constexpr qint64 emptyPortValue = 22000;
    // The row of the terminal type, shown only for a simulated terminal (easyZVT reads it).
    static constexpr int typRow = 7;

    enum class Purpose { edit, create };

    EcTerminalFormDialogWidget(EcTerminal terminal, const QString& title, const QString& saveText,
                               QWidget* parent = nullptr, Purpose purpose = Purpose::edit);

    // Opens the dialog over `parent`; `done` gets the terminal on save, nothing otherwise.
    static EcTerminalFormDialogWidget* openFor(QWidget* parent, EcTerminal terminal, const QString& title,
                                               const QString& saveText, Done done,
                                               Purpose purpose = Purpose::edit,
                                               QList<EcTerminal> others = {});

    // The shop's other terminals, for the warning about a register number already in use.
    void setOtherTerminals(QList<EcTerminal> others);
    // The names of the other terminals with the edited terminal's register number.
    [[nodiscard]] QStringList sameRegisterNumber() const;

    [[nodiscard]] const EcTerminal& terminal() const { return _terminal; }
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] ButtonWidget* saveButton() const { return _save; }
    // A LAN terminal's address is an IP address or a host name (isTerminalAddress).
    [[nodiscard]] bool addressOk() const;
    // A ZVT terminal has its six-digit password; a simulated one keeps whatever it has.
    [[nodiscard]] bool passwordOk() const;
    // A LAN terminal's port lies within 1–65535.
    [[nodiscard]] bool portInRange() const;
    // Whether the driver can run over the terminal's connection.
    [[nodiscard]] bool driverFitsConnection() const;
    [[nodiscard]] QTableWidget* table() const { return _table; }

private:
    // Shows the terminal's current values and the enabling rules after every commit.
    void _redraw();
    void _setNumber(qint64 EcTerminal::*field, const QString& text, std::optional<qint64> emptyValue);
    // A new terminal's driver while staff have not chosen one.
    void _followConnection();
    // The serial port drop-down: the automatic search, the ports the computer lists and, last,
    // a port or path of staff's own (typed into the field next to it).
    [[nodiscard]] EditableComboField::Config _serialPortChoiceConfig();

    EcTerminal _terminal;
    std::size_t _originalDataHash;
    bool _driverFollowsConnection;
    // A new terminal can be saved once it is valid, whatever it started as.
    bool _creating;
    QTableWidget* _table;
    EditableTextField* _name;
    EditableComboField* _com;
    EditableTextField* _comSpeed;
    EditableTextField* _comStop;
    EditableComboField* _serialPortChoice;
    EditableTextField* _serialPort;
    QStringList _listedPorts;
    QStringList _listedPortNames; // as the drop-down shows them
    // Staff chose their own port or path: the drop-down shows it as that, also while it is empty.
    bool _ownSerialPort = false;
    EditableTextField* _ip;
    EditableTextField* _port;
    EditableComboField* _typ;
    EditableTextField* _password;
    EditableTextField* _kasseNr;
    EditableBinaryField* _kasseDruck;
    EditableComboField* _driver;
    EditableComboField* _charset;
    ButtonWidget* _cancel;
    ButtonWidget* _save;
    QLabel* _hostError;
    QLabel* _portError;
    QLabel* _passwordError;
    QLabel* _driverError;
    QLabel* _kasseNrWarning;
    QList<EcTerminal> _others;
};

// Asks for the network port of the POS interface, starting at the current port. "Apply" works
// only for a different port from 1024 to 65535; it closes the dialog with the edited port.
class PortFormDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortFormDialogWidget)

public:
    using Done = std::function<void(std::optional<int>)>;
    static constexpr qint64 smallestPort = 1024;
    static constexpr qint64 largestPort = 65535;

    explicit PortFormDialogWidget(int currentPort, QWidget* parent = nullptr);

    static PortFormDialogWidget* openFor(QWidget* parent, int currentPort, Done done);

    [[nodiscard]] qint64 editedPort() const { return _editedPort; }
    [[nodiscard]] bool canApply() const;
    [[nodiscard]] ButtonWidget* applyButton() const { return _apply; }

private:
    void _setEditedPort(const QString& text);
    void _redraw();

    int _currentPort;
    qint64 _editedPort;
    EditableTextField* _portField;
    ButtonWidget* _cancel;
    ButtonWidget* _apply;
};

// What the test dialog can ask of a real (ZVT) terminal besides the test payment.
struct TerminalZvtActions {
    std::function<QFuture<TransactionService::ZvtTerminalReport>()> checkConnection;
    std::function<QFuture<TransactionService::ZvtTerminalReport>()> endOfDay;
};

// The test payment of the test dialog: where it runs and how it is started.
struct TerminalTestPayment {
    // A real terminal: a real card is charged. Otherwise the payment is simulated.
    bool real = false;
    // Queues the payment; the start answer names it or says why it was refused.
    std::function<TransactionStartResponse()> start;
    // Whose changes the dialog follows, and whom it asks for the payment and its device's status.
    TransactionService* transactions = nullptr;
};

// "Test Payment-Terminal:": a payment of 9 cents on the named terminal, started with Proceed. The
// dialog says whether a real card is charged, stays open while the payment runs with what the
// terminal shows, and then shows its outcome. With `zvt`, it also checks the connection and, after
// staff confirm it, closes the day, and shows the answer.
QDialog* openTerminalTestDialog(QWidget* parent, const QString& terminalName, TerminalTestPayment payment,
                                std::optional<TerminalZvtActions> zvt = std::nullopt);

// What the test dialog says about its payment: that it waits for its terminal, what the terminal
// shows while it runs, or its outcome (`finished`; `failed` for anything but success).
struct TerminalTestState {
    QString text;
    bool finished = false;
    bool failed = false;
};
[[nodiscard]] TerminalTestState terminalTestState(const Transaction& payment, const QString& deviceStatus,
                                                  bool real);

// The lines the test dialog shows for a terminal's answer.
[[nodiscard]] QString terminalReportText(const TransactionService::ZvtTerminalReport& report);
// Asks whether to delete the named terminal, and says that the POS loses its link to it;
// `done(true)` on Delete.
QDialog* openTerminalDeleteDialog(QWidget* parent, const QString& terminalName,
                                  std::function<void(bool)> done);

} // namespace vn_vedavodo
