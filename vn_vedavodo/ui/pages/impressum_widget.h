#pragma once

#include "ui/pages/app_page.h"
#include "ui/pages/imprint_details.h"

#include <vector>

class QLabel;

namespace vn_vedavodo {

class ContentCard;

// The operator's legal notice: `details` (see readImprint) under the headings of the current
// language.
class ImpressumWidget final : public AppPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImpressumWidget)

public:
    explicit ImpressumWidget(ImprintDetails details, QWidget* parent = nullptr);

    [[nodiscard]] ContentCard* card() const { return _card; }
    [[nodiscard]] QStringList lines() const;

protected:
    void build() override;

private:
    ImprintDetails _details;
    ContentCard* _card;
    std::vector<QLabel*> _lines;
};

} // namespace vn_vedavodo
