#pragma once

#include "ui/pages/app_page.h"
#include "ui/pages/imprint_details.h"

#include <vector>

class QLabel;

namespace vn_vedavodo {

class ContentCard;

// The operator's legal notice: `details` (see readImprint) under the headings of the current
// language, leaving out what the details lack. Above it a notice says when the page shows the
// sample, or which keys the imprint file does not give and where that file is.
class ImpressumWidget final : public AppPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImpressumWidget)

public:
    explicit ImpressumWidget(ImprintDetails details, QWidget* parent = nullptr);

    [[nodiscard]] ContentCard* card() const { return _card; }
    [[nodiscard]] QStringList lines() const;
    // The notice about where the details come from; hidden when the file gives them all.
    [[nodiscard]] QLabel* notice() const { return _notice; }

protected:
    void build() override;

private:
    ImprintDetails _details;
    ContentCard* _card;
    QLabel* _notice;
    std::vector<QLabel*> _lines;
};

} // namespace vn_vedavodo
