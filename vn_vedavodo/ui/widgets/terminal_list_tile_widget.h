#pragma once

#include "core/entities/ec_terminal.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace vn_vedavodo {

class ButtonWidget;
class HttpService;
class TransactionService;

// One terminal in the list of the terminals page: its name and register number; while the POS
// interface listens, the terminal's link with a copy button; the buttons Test, Edit and Delete;
// the connection. The leading icon is a gear that turns (one turn per 2 seconds) while the
// pending transaction runs on this terminal, else a still tree.
//
// While the POS interface does not listen there is no link: the tile then leaves out the link
// and its copy button and keeps the buttons and the connection, so a terminal can still be
// edited, tested or deleted.
class TerminalListTileWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalListTileWidget)

public:
    struct Actions {
        std::function<void(const EcTerminal&)> test;
        std::function<void(const EcTerminal&)> edit;
        std::function<void(const EcTerminal&)> remove;
    };

    static constexpr int rotationPeriodMs = 2000;

    TerminalListTileWidget(EcTerminal terminal, TransactionService& transactions, HttpService& http,
                           Actions actions, QWidget* parent = nullptr);
    ~TerminalListTileWidget() override;

    [[nodiscard]] const EcTerminal& terminal() const { return _terminal; }
    // "<name> | Kassen-Nr. <kasseNr>".
    [[nodiscard]] static QString titleOf(const EcTerminal& terminal);
    // "IP <ip> port <port>" for a network terminal, "COM <speed>S<stop bits>" and the port, when
    // one is set, for a serial one. A serial ZVT terminal without a port adds where the automatic
    // search found it (or that it searches).
    [[nodiscard]] static QString connectionOf(const EcTerminal& terminal);
    // The link the POS uses for this terminal, empty while the POS interface does not listen.
    [[nodiscard]] QString link() const;
    // Whether the gear turns.
    [[nodiscard]] bool spinning() const;
    [[nodiscard]] QWidget* iconWidget() const { return _iconWidget; }

private:
    void _updateIcon();
    void _updateConnection();
    void _copyLink();

    EcTerminal _terminal;
    TransactionService& _transactions;
    QString _link;
    QWidget* _iconWidget;
    QLabel* _connection = nullptr;
    QVariantAnimation* _rotationAnimationController;
};

} // namespace vn_vedavodo
