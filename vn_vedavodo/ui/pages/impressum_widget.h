#pragma once

#include "ui/pages/app_page.h"

#include <vector>

class QLabel;

namespace vn_vedavodo {

class ContentCard;

// The maker's legal notice. The details below the company name are examples that the operator
// replaces with its own.
class ImpressumWidget final : public AppPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImpressumWidget)

public:
    explicit ImpressumWidget(QWidget* parent = nullptr);

    [[nodiscard]] ContentCard* card() const { return _card; }
    [[nodiscard]] QStringList lines() const;

protected:
    void build() override;

private:
    ContentCard* _card;
    std::vector<QLabel*> _lines;
};

} // namespace vn_vedavodo
