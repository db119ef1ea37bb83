#pragma once

#include "rodezer_ododod/customer_display_payloads/customer_display_state.h"
#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"

#include <QPointer>

#include <array>
#include <functional>

class QLabel;
class QToolButton;

namespace vn_uuid {
class VnUuid;
}

namespace vn_vedavodo {

class ButtonWidget;
class ContentCard;
class CustomerDisplayService;
class HttpService;

// What the customer display page works with: the display socket service, the identifier
// generator for the sample's image seeds, and the HTTP service for the POS's basket link.
struct CustomerDisplayConfigServices {
    CustomerDisplayService& display;
    vn_uuid::VnUuid& ids;
    HttpService& http;
};

// Lets staff check the link to the customer display app: whether a display is connected, the
// link the POS sends basket updates to, and four buttons that send the built-in sample basket
// in each display state. The buttons are usable only while a display is connected.
class CustomerDisplayConfig final : public AppPage, private SafeSetState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerDisplayConfig)

public:
    explicit CustomerDisplayConfig(CustomerDisplayConfigServices services, QWidget* parent = nullptr);

    // The link shown for the POS: the base link followed by "customer_display"; empty while
    // the HTTP service is not listening.
    [[nodiscard]] QString displayLink() const { return _link; }

protected:
    void build() override;

private:
    struct TestButton {
        rodezer_ododod::CustomerDisplayState state;
        bool withPublicFiles;
        ButtonWidget* button;
    };

    void _sendSample(rodezer_ododod::CustomerDisplayState state, bool withPublicFiles);
    void _copyLink();

    CustomerDisplayConfigServices _services;
    QString _link;
    ContentCard* _card;
    QLabel* _statusCaption;
    QLabel* _portProblem = nullptr;
    QLabel* _portOpenAgain = nullptr;
    QLabel* _chip;
    QLabel* _linkCaption;
    QLabel* _linkText;
    QToolButton* _copy;
    std::array<TestButton, 4> _buttons;
};

} // namespace vn_vedavodo
