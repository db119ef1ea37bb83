#pragma once

#include "core/entities/ec_terminal.h"
#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"

#include <QHash>
#include <QList>
#include <QStringList>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vn_vedavodo {

class ButtonWidget;
class ContentCard;
class EcTerminalService;
class HttpService;
class TerminalListTileWidget;
class TransactionService;

// What the terminals page works with.
struct TerminalsPageServices {
    EcTerminalService& terminals;
    TransactionService& transactions;
    HttpService& http;
};

// The page where staff set up the EC terminals: an info card with "Create New Terminal" and
// "Set Port", and below it the list of terminals, each with its link for the POS back office
// and the buttons to test, edit and delete it. The page redraws on every change of the
// terminals and whenever the POS interface starts or stops listening or moves to another port.
class TerminalsWidget final : public AppPage, private SafeSetState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalsWidget)

public:
    explicit TerminalsWidget(TerminalsPageServices services, QWidget* parent = nullptr);

    [[nodiscard]] QList<TerminalListTileWidget*> tiles() const;

protected:
    void build() override;

private:
    void _addNewTerminal();
    void _editTerminal(const EcTerminal& terminal);
    void _testTerminal(const EcTerminal& terminal);
    void _deleteTerminal(const EcTerminal& terminal);
    void _setPosHttpPort();
    void _httpChanged();
    void _buildList();
    void _buildOrigins();
    // The pages to allow: those ticked in the list of pages that called, after the allowed
    // ones that have not called yet.
    [[nodiscard]] QStringList _originsToAllow() const;
    void _allowTickedOrigins();
    void _updateAllowTicked();

    TerminalsPageServices _services;
    ContentCard* _infoCard;
    QLabel* _infoText;
    ButtonWidget* _createButton;
    ButtonWidget* _portButton;
    QStackedWidget* _listStack;
    QScrollArea* _scrollArea;
    QLabel* _noneLabel;
    int _scrollPosition = 0;
    QString _shownLink;
    QLabel* _originsText;
    ButtonWidget* _allowSeenButton;
    ButtonWidget* _allowAnyButton;
    QStringList _shownSeenOrigins;
    QStringList _shownAllowedOrigins;
    // One row per page that called: a tick box and, for a page the app refuses, a mark saying so.
    QWidget* _seenOriginsList;
    // What staff ticked or unticked since the allowed pages last changed; a page not in here is
    // ticked when the app lets it call.
    QHash<QString, bool> _originChoices;
    QStringList _allowedForChoices;
};

} // namespace vn_vedavodo
