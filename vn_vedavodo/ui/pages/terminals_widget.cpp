#include "ui/pages/terminals_widget.h"

#include "ui/coalesced_update.h"

#include "core/logging/log_categories.h"

#include "core/services/ec_terminal_service.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/terminal_dialogs.h"
#include "ui/widgets/terminal_list_tile_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vn_vedavodo {

TerminalsWidget::TerminalsWidget(TerminalsPageServices services, QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this))
    , _services(services) {
    setObjectName(QStringLiteral("terminals"));
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto* info = new QWidget();
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(12);
    _infoText = new QLabel();
    _infoText->setObjectName(QStringLiteral("terminalsInfoText"));
    _infoText->setTextFormat(Qt::PlainText);
    _infoText->setWordWrap(true);
    setTextRole(_infoText, TextRole::bodyMedium);
    infoColumn->addWidget(_infoText);
    const QColor blue(app_colors::accentBlue);
    _createButton = new ButtonWidget(
        QString(), [this] { _addNewTerminal(); }, blue);
    _createButton->setObjectName(QStringLiteral("terminalsCreateButton"));
    _portButton = new ButtonWidget(
        QString(), [this] { _setPosHttpPort(); }, blue);
    _portButton->setObjectName(QStringLiteral("terminalsPortButton"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(_createButton);
    buttons->addWidget(_portButton);
    buttons->addStretch(1);
    infoColumn->addLayout(buttons);
    // Which web pages may call the POS interface, and which did.
    _originsText = plainTextLabel(QStringLiteral("terminalsOrigins"));
    _originsText->setWordWrap(true);
    infoColumn->addWidget(_originsText);
    _seenOriginsList = new QWidget();
    _seenOriginsList->setObjectName(QStringLiteral("terminalsSeenOrigins"));
    auto* seenColumn = new QVBoxLayout(_seenOriginsList);
    seenColumn->setContentsMargins(0, 0, 0, 0);
    seenColumn->setSpacing(4);
    infoColumn->addWidget(_seenOriginsList);
    _allowSeenButton = new ButtonWidget(
        QString(), [this] { _allowTickedOrigins(); }, blue);
    _allowSeenButton->setObjectName(QStringLiteral("terminalsAllowSeenOrigins"));
    _allowAnyButton = new ButtonWidget(
        QString(), [this] { (void)_services.http.setAllowedOrigins({}); }, blue);
    _allowAnyButton->setObjectName(QStringLiteral("terminalsAllowAnyOrigin"));
    auto* originButtons = new QHBoxLayout();
    originButtons->setSpacing(8);
    originButtons->addWidget(_allowSeenButton);
    originButtons->addWidget(_allowAnyButton);
    originButtons->addStretch(1);
    infoColumn->addLayout(originButtons);
    _infoCard = new ContentCard(QString(), info);
    _infoCard->setObjectName(QStringLiteral("terminalsInfoCard"));
    column->addWidget(_infoCard);

    _listStack = new QStackedWidget();
    _listStack->setObjectName(QStringLiteral("terminalsList"));
    _listStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _scrollArea = new QScrollArea();
    _scrollArea->setObjectName(QStringLiteral("terminalsScrollArea"));
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scrollArea->setStyleSheet(
        themedStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport,"
                                        " QWidget#terminalsListContent { background: @cardWhite; }")));
    connect(_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!building())
            _scrollPosition = value;
    });
    _noneLabel = new QLabel();
    _noneLabel->setObjectName(QStringLiteral("terminalsNoneLabel"));
    _noneLabel->setAlignment(Qt::AlignCenter);
    setTextRole(_noneLabel, TextRole::bodyLarge);
    _listStack->addWidget(_scrollArea);
    _listStack->addWidget(_noneLabel);
    auto* listCard = new ContentCard(std::nullopt, _listStack);
    listCard->setObjectName(QStringLiteral("terminalsListCard"));
    column->addWidget(listCard, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    // Followed at most once per frame: the HTTP service notifies on every POS call.
    (new CoalescedUpdate(this, [this] {
        safeSetState({});
    }))->follow(&_services.terminals, &EcTerminalService::changed);
    (new CoalescedUpdate(this, [this] { _httpChanged(); }))->follow(&_services.http, &HttpService::changed);
    rebuild();
}

QList<TerminalListTileWidget*> TerminalsWidget::tiles() const {
    QList<TerminalListTileWidget*> result;
    if (QWidget* list = _scrollArea->widget()) {
        for (QObject* child : list->children()) {
            if (auto* tile = qobject_cast<TerminalListTileWidget*>(child))
                result.append(tile);
        }
    }
    return result;
}

void TerminalsWidget::build() {
    const AppLocalizations& texts = uiTexts();
    _infoCard->setTitle(texts.drawerTerminals());
    _infoText->setText(texts.terminalsInfoTextMultiple() + QLatin1Char('\n') +
                       texts.terminalsInfoTextCreateEach() + QLatin1Char('\n') +
                       texts.terminalsInfoTextLink());
    _createButton->setLabel(texts.buttonTerminalCreateNew());
    _portButton->setLabel(texts.buttonSetPort());
    _noneLabel->setText(texts.terminalsNoneCreatedYet());
    _buildOrigins();
    _buildList();
}

void TerminalsWidget::_buildOrigins() {
    const AppLocalizations& texts = uiTexts();
    _shownSeenOrigins = _services.http.seenOrigins();
    _shownAllowedOrigins = _services.http.allowedOrigins();
    const QString seen = _shownSeenOrigins.isEmpty() ? texts.terminalsOriginsNone()
                                                     : _shownSeenOrigins.join(QStringLiteral(", "));
    const QString allowed = _shownAllowedOrigins.isEmpty()
                                ? texts.terminalsOriginsAny()
                                : texts.terminalsOriginsOnly(_shownAllowedOrigins.join(QStringLiteral(", ")));
    _originsText->setText(
        allowed + QLatin1Char('\n') +
        (_shownSeenOrigins.isEmpty() ? texts.terminalsOriginsSeen(seen) : texts.terminalsOriginsTick()));
    // The choices staff made hold until the allowed pages change.
    if (_shownAllowedOrigins != _allowedForChoices) {
        _originChoices.clear();
        _allowedForChoices = _shownAllowedOrigins;
    }
    for (QWidget* row :
         _seenOriginsList->findChildren<QWidget*>(QStringLiteral("seenOrigin"), Qt::FindDirectChildrenOnly))
        delete row;
    for (const QString& origin : _shownSeenOrigins) {
        const bool refused = !_shownAllowedOrigins.isEmpty() && !_shownAllowedOrigins.contains(origin);
        auto* row = new QWidget(_seenOriginsList);
        row->setObjectName(QStringLiteral("seenOrigin"));
        row->setProperty("origin", origin);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* tick = new QCheckBox(origin, row);
        tick->setObjectName(QStringLiteral("seenOriginTick"));
        setTextRole(tick, TextRole::bodyMedium);
        tick->setChecked(_originChoices.value(origin, !refused));
        connect(tick, &QCheckBox::toggled, this, [this, origin](bool ticked) {
            _originChoices.insert(origin, ticked);
            _updateAllowTicked();
        });
        line->addWidget(tick);
        if (refused) {
            auto* mark = new QLabel(texts.terminalsOriginRefused(), row);
            mark->setObjectName(QStringLiteral("seenOriginRefused"));
            mark->setTextFormat(Qt::PlainText);
            mark->setContentsMargins(6, 1, 6, 1);
            mark->setStyleSheet(themedStyleSheet(
                QStringLiteral("QLabel { color: @cardWhite; background: @statusRed; border-radius: 4px;"
                               " font-weight: 600; }")));
            setTextRole(mark, TextRole::bodySmall);
            line->addWidget(mark);
        }
        line->addStretch(1);
        _seenOriginsList->layout()->addWidget(row);
    }
    _seenOriginsList->setVisible(!_shownSeenOrigins.isEmpty());
    _allowSeenButton->setLabel(texts.buttonAllowSeenOrigins());
    _updateAllowTicked();
    const QColor blue(app_colors::accentBlue);
    _allowAnyButton->setLabel(texts.buttonAllowAnyOrigin());
    _allowAnyButton->configure([this] { (void)_services.http.setAllowedOrigins({}); }, blue,
                               !_shownAllowedOrigins.isEmpty());
}

QStringList TerminalsWidget::_originsToAllow() const {
    // An allowed page that has not called since the start (the POS before its first call) stays
    // allowed: it has no row to tick.
    QStringList origins;
    for (const QString& origin : _shownAllowedOrigins) {
        if (!_shownSeenOrigins.contains(origin))
            origins << origin;
    }
    for (const QWidget* row :
         _seenOriginsList->findChildren<QWidget*>(QStringLiteral("seenOrigin"), Qt::FindDirectChildrenOnly)) {
        const auto* tick = row->findChild<QCheckBox*>(QStringLiteral("seenOriginTick"));
        if (tick && tick->isChecked())
            origins << row->property("origin").toString();
    }
    return origins;
}

void TerminalsWidget::_allowTickedOrigins() {
    const QStringList origins = _originsToAllow();
    if (origins.isEmpty())
        return; // an empty list would let every page call
    qCInfo(lcTerminalsWidget).noquote()
        << "_allowTickedOrigins(): only" << origins.join(QStringLiteral(", ")) << "may call from now on";
    (void)_services.http.setAllowedOrigins(origins);
}

void TerminalsWidget::_updateAllowTicked() {
    const QStringList origins = _originsToAllow();
    const bool changes = QSet<QString>(origins.begin(), origins.end()) !=
                         QSet<QString>(_shownAllowedOrigins.begin(), _shownAllowedOrigins.end());
    _allowSeenButton->configure([this] { _allowTickedOrigins(); }, QColor(app_colors::accentBlue),
                                !origins.isEmpty() && changes);
}

void TerminalsWidget::_buildList() {
    _shownLink = _services.http.isListening() ? _services.http.theLink() : QString();
    if (!_services.terminals.hasTerminals()) {
        delete _scrollArea->takeWidget();
        _listStack->setCurrentWidget(_noneLabel);
        return;
    }
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("terminalsListContent"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TerminalListTileWidget::Actions actions{
        [this](const EcTerminal& terminal) { _testTerminal(terminal); },
        [this](const EcTerminal& terminal) { _editTerminal(terminal); },
        [this](const EcTerminal& terminal) { _deleteTerminal(terminal); }};
    bool first = true;
    for (const EcTerminal& terminal : _services.terminals.allTerminals()) {
        if (!first) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(themedStyleSheet(QStringLiteral("color: @greyBlue;")));
            column->addWidget(divider);
        }
        first = false;
        column->addWidget(
            new TerminalListTileWidget(terminal, _services.transactions, _services.http, actions, list));
    }
    column->addStretch(1);
    delete _scrollArea->takeWidget();
    _scrollArea->setWidget(list);
    _listStack->setCurrentWidget(_scrollArea);
    // The new list gets its height on the next layout pass; the position follows it then.
    QTimer::singleShot(0, this, [this] { _scrollArea->verticalScrollBar()->setValue(_scrollPosition); });
}

void TerminalsWidget::_httpChanged() {
    // The service also notifies on every request; redraw only when the links change.
    const QString link = _services.http.isListening() ? _services.http.theLink() : QString();
    if (link != _shownLink || _services.http.seenOrigins() != _shownSeenOrigins ||
        _services.http.allowedOrigins() != _shownAllowedOrigins)
        safeSetState({});
}

void TerminalsWidget::_addNewTerminal() {
    const AppLocalizations& texts = uiTexts();
    EcTerminal terminal = EcTerminalService::createNewTerminal(texts.terminalsNewTerminalName());
    EcTerminalFormDialogWidget::openFor(
        this, terminal, texts.terminalsCreateNewTitle(), texts.buttonTerminalCreate(),
        [page = QPointer<TerminalsWidget>(this)](std::optional<EcTerminal> result) {
            if (!page || !result || !result->valid())
                return;
            EcTerminal created = *result;
            page->_services.terminals.saveTerminal(created);
            qCInfo(lcTerminalsWidget).noquote()
                << QStringLiteral("_addNewTerminal(): created ") + created.toString();
            showSnackbarMessage(page, uiTexts().snackbarMessageTerminalCreated(created.name));
        },
        EcTerminalFormDialogWidget::Purpose::create, _services.terminals.allTerminals());
}

void TerminalsWidget::_editTerminal(const EcTerminal& terminal) {
    const AppLocalizations& texts = uiTexts();
    // The dialog works on a copy; the stored terminal changes only on save.
    const EcTerminal copy = terminal;
    EcTerminalFormDialogWidget::openFor(
        this, copy, texts.terminalsEditFormTitle(), texts.buttonSaveChanges(),
        [page = QPointer<TerminalsWidget>(this)](std::optional<EcTerminal> result) {
            if (!page || !result || !result->valid())
                return;
            EcTerminal edited = *result;
            page->_services.terminals.saveTerminal(edited);
            qCInfo(lcTerminalsWidget).noquote()
                << QStringLiteral("_editTerminal(): saved ") + edited.toString();
            showSnackbarMessage(page, uiTexts().snackbarMessageChangesSaved(edited.name));
        },
        EcTerminalFormDialogWidget::Purpose::edit, _services.terminals.allTerminals());
}

void TerminalsWidget::_testTerminal(const EcTerminal& terminal) {
    TransactionService* transactions = &_services.transactions;
    const auto start = [transactions, terminal] {
        qCInfo(lcTerminalsWidget).noquote()
            << QStringLiteral("_testTerminal(): test payment on ") + terminal.terminalId;
        return transactions->queueTestTransaction(terminal.terminalId);
    };
    const TerminalTestPayment payment{terminal.isReal(), start, transactions};
    openTerminalTestDialog(
        this, terminal.name, payment,
        terminal.isReal()
            ? std::optional<TerminalZvtActions>(TerminalZvtActions{
                  [this, id = terminal.terminalId] { return _services.transactions.checkZvtConnection(id); },
                  [this, id = terminal.terminalId] { return _services.transactions.zvtEndOfDay(id); }})
            : std::nullopt);
}

void TerminalsWidget::_deleteTerminal(const EcTerminal& terminal) {
    openTerminalDeleteDialog(
        this, terminal.name, [page = QPointer<TerminalsWidget>(this), terminal](bool confirmed) {
            if (!page || !confirmed)
                return;
            qCInfo(lcTerminalsWidget).noquote()
                << QStringLiteral("_deleteTerminal(): deleting ") + terminal.terminalId;
            page->_services.terminals.deleteTerminal(terminal);
            showSnackbarMessage(page, uiTexts().snackbarMessageTerminalDeleted(terminal.name));
        });
}

void TerminalsWidget::_setPosHttpPort() {
    PortFormDialogWidget::openFor(
        this, _services.http.port(), [page = QPointer<TerminalsWidget>(this)](std::optional<int> port) {
            if (!page || !port)
                return;
            qCInfo(lcTerminalsWidget).noquote()
                << QStringLiteral("_setPosHttpPort(): ") + QString::number(*port);
            page->_services.http.setPort(*port).then(
                page.data(), [page, port = *port](const PortChange& change) {
                    const AppLocalizations& texts = uiTexts();
                    if (change.set) {
                        showSnackbarMessage(page, texts.snackbarMessagePortSet(port));
                        return;
                    }
                    const int served = page->_services.http.listeningPort();
                    showSnackbarMessage(page, texts.snackbarMessagePortNotSet(port) + QLatin1Char(' ') +
                                                  change.reason + QLatin1Char(' ') +
                                                  (served > 0 ? texts.snackbarMessagePortKept(served)
                                                              : texts.statusPosNotServed()));
                });
        });
}

} // namespace vn_vedavodo
