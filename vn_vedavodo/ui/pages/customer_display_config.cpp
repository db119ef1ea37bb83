/*
 * Shows whether a customer display is connected and lets staff send it sample messages or copy the
 * basket link. The constructor creates the widgets once, and build() derives texts, colours,
 * visibility and enabled state from the display and HTTP services. A change of the display service
 * leads back to build(). The four test buttons share one table, _buttons, whose entries say what
 * _sendSample() has to send. The link is kept in _link, so that the label, displayLink() and
 * _copyLink() agree.
 */
#include "ui/pages/customer_display_config.h"

#include "ui/coalesced_update.h"

#include "core/logging/log_categories.h"

#include "core/services/customer_display_sample_payload.h"
#include "core/services/customer_display_service.h"
#include "core/services/http_service.h"
#include "rodezer_ododod/customer_display_payloads/customer_display_message.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace vn_vedavodo {

using rodezer_ododod::CustomerDisplayMessage;
using rodezer_ododod::CustomerDisplayState;

namespace {} // namespace

// The table starts with null buttons, which the loop below fills in before the first build. Its
// order is binding: the object names below and the labels in build() are matched to it by index.
CustomerDisplayConfig::CustomerDisplayConfig(CustomerDisplayConfigServices services, QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this))
    , _services(services)
    , _buttons{{{CustomerDisplayState::displayOrderInfo, false, nullptr},
                {CustomerDisplayState::displayPaymentInfo, true, nullptr},
                {CustomerDisplayState::startPayment, false, nullptr},
                {CustomerDisplayState::displayStoreImages, false, nullptr}}} {
    setObjectName(QStringLiteral("customerDisplayConfig"));

    _statusCaption = plainTextLabel(QStringLiteral("customerDisplayStatusCaption"), TextRole::titleMedium);
    _chip = plainTextLabel(QStringLiteral("customerDisplayStatusChip"));
    auto* statusRow = new QHBoxLayout();
    statusRow->addWidget(_statusCaption);
    statusRow->addStretch(1);
    statusRow->addWidget(_chip);
    _portProblem = plainTextLabel(QStringLiteral("customerDisplayPortProblem"));
    _portProblem->setWordWrap(true);
    _portProblem->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(app_colors::statusRed).name()));
    // Both port messages start hidden; build() shows one of them at most, as one needs a listen
    // error and the other needs there to be none.
    _portProblem->setVisible(false);
    _portOpenAgain = plainTextLabel(QStringLiteral("customerDisplayPortOpenAgain"));
    _portOpenAgain->setWordWrap(true);
    _portOpenAgain->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(app_colors::statusGreen).name()));
    _portOpenAgain->setVisible(false);

    _linkCaption = plainTextLabel(QStringLiteral("customerDisplayLinkCaption"), TextRole::titleMedium);
    _linkText = plainTextLabel(QStringLiteral("customerDisplayLink"), TextRole::titleSmall);
    _linkText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _copy = new QToolButton();
    _copy->setObjectName(QStringLiteral("customerDisplayCopyLink"));
    _copy->setIcon(materialIcon(material_icons::copy, QColor(app_colors::accentBlue), 18));
    _copy->setIconSize(QSize(18, 18));
    _copy->setAutoRaise(true);
    _copy->setCursor(Qt::PointingHandCursor);
    connect(_copy, &QToolButton::clicked, this, [this] { _copyLink(); });
    auto* linkRow = new QHBoxLayout();
    linkRow->setSpacing(8);
    linkRow->addWidget(_linkCaption);
    linkRow->addWidget(_linkText);
    linkRow->addWidget(_copy);
    linkRow->addStretch(1);

    // In the order of _buttons: basket, receipt, payment, images.
    static const std::array<QString, 4> buttonNames{
        QStringLiteral("customerDisplayTestBasket"), QStringLiteral("customerDisplayTestReceipt"),
        QStringLiteral("customerDisplayTestPayment"), QStringLiteral("customerDisplayTestImages")};
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(8);
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        TestButton& test = _buttons[i];
        // Disabled and without an action for now. build() sets both, as they depend on the
        // connection.
        test.button = new ButtonWidget(QString(), {}, QColor(app_colors::statusGreen), false);
        test.button->setObjectName(buttonNames[i]);
        buttonRow->addWidget(test.button);
    }
    buttonRow->addStretch(1);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addLayout(statusRow);
    column->addWidget(_portProblem);
    column->addWidget(_portOpenAgain);
    column->addLayout(linkRow);
    column->addLayout(buttonRow);
    _card = new ContentCard(QString(), content);
    _card->setObjectName(QStringLiteral("customerDisplayCard"));

    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(8, 8, 8, 8);
    bodyColumn->addWidget(_card);
    // Takes up the spare height, so the card stays at the top of the page.
    bodyColumn->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    // At most once per frame, however many changes the service notifies.
    (new CoalescedUpdate(this, [this] {
        safeSetState({});
    }))->follow(&_services.display, &CustomerDisplayService::changed);
    // Comes after all widgets exist, because build() uses them unchecked.
    rebuild();
}

// Sets every widget completely on each run, including the empty and hidden cases, so that nothing
// from an earlier state of the services stays visible.
void CustomerDisplayConfig::build() {
    const AppLocalizations& texts = uiTexts();
    const bool connected = _services.display.isConnected();
    const bool listening = _services.http.isListening();

    _card->setTitle(texts.customerdisplay());
    _statusCaption->setText(texts.status());
    const QColor chipColor(connected ? app_colors::statusGreen : app_colors::statusRed);
    _chip->setText(connected ? texts.statusConnected() : texts.statusNotConnected());
    // A display can never connect while another program holds the port: say so, with the port.
    const QString listenError = _services.display.listenError();
    // The service tries the port again by itself: the page says so, and says when it has opened.
    QString problem;
    if (!listenError.isEmpty()) {
        problem = texts.statusDisplayPortNotOpened(_services.display.port()) + QLatin1Char(' ') + listenError;
        if (_services.display.retryingListen()) {
            // Rounded up to whole seconds: 1500 ms is announced as 2 seconds, and 400 ms as 1
            // rather than 0.
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(_services.display.listenRetry());
            // The error text may or may not end in a full stop; this gives exactly one before the
            // next sentence.
            if (!problem.endsWith(QLatin1Char('.')))
                problem += QLatin1Char('.');
            problem += QLatin1Char(' ') + texts.statusDisplayPortRetrying(static_cast<int>(seconds.count()));
        }
    }
    _portProblem->setText(problem);
    _portProblem->setVisible(!problem.isEmpty());
    // A current error outweighs an earlier recovery, so the good news is shown only while there is
    // no error.
    const bool openAgain = listenError.isEmpty() && _services.display.listeningAfterRetry();
    _portOpenAgain->setText(openAgain ? texts.statusDisplayPortOpenAgain(_services.display.port())
                                      : QString());
    _portOpenAgain->setVisible(openAgain);
    // Keeps the colour readable as a value of its own, apart from the style sheet text.
    _chip->setProperty("chipColor", chipColor);
    _chip->setStyleSheet(themedStyleSheet(
        QStringLiteral("background: %1; color: @cardWhite; border-radius: 8px; padding: 4px 12px;")
            .arg(chipColor.name())));

    _linkCaption->setText(texts.customerdisplayLink());
    // No separator is inserted, so the base link has to bring its own. While the HTTP service is
    // not listening the link is empty, and the label and copy button are hidden with it.
    _link = listening ? _services.http.theLink() + QStringLiteral("customer_display") : QString();
    _linkText->setText(_link);
    _linkText->setVisible(listening);
    _copy->setVisible(listening);

    // Same order as _buttons, since the loop pairs them by index.
    const std::array<QString, 4> labels{texts.buttonTestDisplayBasket(), texts.buttonTestDisplayReceipt(),
                                        texts.buttonTestDisplayPayment(), texts.buttonTestDisplayImages()};
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        const TestButton& test = _buttons[i];
        test.button->setLabel(labels[i]);
        // The state and the flag are copied into the action, which runs long after this loop has
        // ended. Passing the connection state here disables all four buttons as soon as a build
        // finds no display.
        test.button->configure(
            [this, state = test.state, files = test.withPublicFiles] { _sendSample(state, files); },
            QColor(app_colors::statusGreen), connected);
    }
}

// Reports the outcome of the send itself and does not rely on the button having been enabled,
// since the display may have gone since the last build.
void CustomerDisplayConfig::_sendSample(CustomerDisplayState state, bool withPublicFiles) {
    qCInfo(lcCustomerDisplayConfig).noquote()
        << QStringLiteral("_sendSample(): sending the sample basket as ") + rodezer_ododod::toString(state);
    // A freshly built sample each time, so the store images get new seeds.
    const bool sent = _services.display.sendMessage(
        CustomerDisplayMessage(state, customerDisplaySamplePayload(_services.ids, withPublicFiles)));
    const AppLocalizations& texts = uiTexts();
    showSnackbarMessage(this, sent ? texts.snackbarMessageDisplaySampleSent()
                                   : texts.snackbarMessageDisplayNotSent());
}

void CustomerDisplayConfig::_copyLink() {
    // Copies the stored link, not the label's text. The copy button is visible only while
    // listening, when _link is not empty.
    QGuiApplication::clipboard()->setText(_link);
    showSnackbarMessage(this, uiTexts().snackbarMessageCustomerdisplayLinkCopied());
}

} // namespace vn_vedavodo
