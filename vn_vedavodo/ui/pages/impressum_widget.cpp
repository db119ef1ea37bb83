#include "ui/pages/impressum_widget.h"

#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/cards.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// A line of the notice: its text, whether it is bold, and whether a gap follows it.
struct Line {
    QString text;
    bool bold = false;
    bool gapAfter = false;
};

std::vector<Line> noticeLines(const AppLocalizations& texts, const ImprintDetails& details) {
    const QString separator = QStringLiteral(": ");
    std::vector<Line> lines{{details.company}, {details.street}, {details.city, false, true}};
    lines.push_back({texts.imprintRepresentedBy(), true});
    for (const QString& name : details.representatives)
        lines.push_back({name});
    lines.back().gapAfter = true;
    lines.push_back({texts.imprintContact(), true});
    lines.push_back({texts.imprintContactPhone() + separator + details.phone});
    lines.push_back({texts.imprintContactFax() + separator + details.fax});
    lines.push_back({QStringLiteral("E-Mail: ") + details.email, false, true});
    lines.push_back({texts.imprintRegister(), true});
    lines.push_back({texts.imprintRegisterEntry()});
    lines.push_back({texts.imprintRegisterCourt() + separator + details.court});
    lines.push_back({texts.imprintRegisterNumber() + separator + details.registerNumber, false, true});
    lines.push_back({texts.imprintVat()});
    lines.push_back({details.vatId});
    return lines;
}

} // namespace

ImpressumWidget::ImpressumWidget(ImprintDetails details, QWidget* parent)
    : AppPage(parent)
    , _details(std::move(details)) {
    setObjectName(QStringLiteral("impressum"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const Line& line : noticeLines(uiTexts(), _details)) {
        auto* label = new QLabel(content);
        label->setObjectName(QStringLiteral("imprintLine"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextRole(label, line.bold ? TextRole::titleMedium : TextRole::bodyMedium);
        column->addWidget(label);
        if (line.gapAfter)
            column->addSpacing(16);
        _lines.push_back(label);
    }
    _card = new ContentCard(QString(), content);
    _card->setObjectName(QStringLiteral("imprintCard"));

    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* scrolled = new QWidget();
    auto* scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->setContentsMargins(8, 8, 8, 8);
    scrolledColumn->addWidget(_card);
    scrolledColumn->addStretch(1);
    scroll->setWidget(scrolled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(scroll, this));
    rebuild();
}

QStringList ImpressumWidget::lines() const {
    QStringList texts;
    for (const QLabel* label : _lines)
        texts << label->text();
    return texts;
}

void ImpressumWidget::build() {
    const AppLocalizations& texts = uiTexts();
    _card->setTitle(texts.imprintTitle());
    const std::vector<Line> lines = noticeLines(texts, _details);
    for (std::size_t index = 0; index < lines.size() && index < _lines.size(); ++index)
        _lines[index]->setText(lines[index].text);
}

} // namespace vn_vedavodo
