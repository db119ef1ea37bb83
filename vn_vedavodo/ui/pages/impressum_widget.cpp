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

// The lines of the notice; a value the details lack is left out, and so is a heading with
// nothing under it.
std::vector<Line> noticeLines(const AppLocalizations& texts, const ImprintDetails& details) {
    const QString separator = QStringLiteral(": ");
    std::vector<Line> lines;
    const auto group = [&lines](std::vector<Line> block) {
        if (block.empty())
            return;
        block.back().gapAfter = true;
        lines.insert(lines.end(), block.begin(), block.end());
    };
    const auto labelled = [&separator](std::vector<Line>& block, const QString& label, const QString& value) {
        if (!value.isEmpty())
            block.push_back({label + separator + value});
    };
    std::vector<Line> address;
    for (const QString& text : {details.company, details.street, details.city}) {
        if (!text.isEmpty())
            address.push_back({text});
    }
    group(std::move(address));
    if (!details.representatives.isEmpty()) {
        std::vector<Line> representatives{{texts.imprintRepresentedBy(), true}};
        for (const QString& name : details.representatives)
            representatives.push_back({name});
        group(std::move(representatives));
    }
    std::vector<Line> contact;
    labelled(contact, texts.imprintContactPhone(), details.phone);
    labelled(contact, texts.imprintContactFax(), details.fax);
    labelled(contact, QStringLiteral("E-Mail"), details.email);
    if (!contact.empty())
        contact.insert(contact.begin(), Line{texts.imprintContact(), true});
    group(std::move(contact));
    std::vector<Line> register_;
    labelled(register_, texts.imprintRegisterCourt(), details.court);
    labelled(register_, texts.imprintRegisterNumber(), details.registerNumber);
    if (!register_.empty()) {
        register_.insert(register_.begin(),
                         {{texts.imprintRegister(), true}, {texts.imprintRegisterEntry()}});
        group(std::move(register_));
    }
    if (!details.vatId.isEmpty())
        group({{texts.imprintVat()}, {details.vatId}});
    return lines;
}

// What the page says above the notice: that it shows the sample, or which keys the installer's
// file does not give and where that file is; empty when the file gives everything.
QString sourceNotice(const AppLocalizations& texts, const ImprintDetails& details) {
    if (details.sample)
        return texts.imprintSampleNotice(details.path);
    if (details.missingKeys.isEmpty())
        return QString();
    return texts.imprintMissingKeys(details.missingKeys.join(QStringLiteral(", "))) + QLatin1Char('\n') +
           texts.imprintFilePath(details.path);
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
    _notice = new QLabel(content);
    _notice->setObjectName(QStringLiteral("imprintNotice"));
    _notice->setTextFormat(Qt::PlainText);
    _notice->setWordWrap(true);
    _notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _notice->setContentsMargins(12, 8, 12, 8);
    _notice->setStyleSheet(themedStyleSheet(QStringLiteral("QLabel { color: @cardWhite; background: %1;"
                                                           " border-radius: 6px; margin-bottom: 12px; }")
                                                .arg(QColor(app_colors::statusOrange).name())));
    setTextRole(_notice, TextRole::bodyMedium);
    column->addWidget(_notice);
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
    const QString notice = sourceNotice(texts, _details);
    _notice->setText(notice);
    _notice->setVisible(!notice.isEmpty());
    const std::vector<Line> lines = noticeLines(texts, _details);
    for (std::size_t index = 0; index < lines.size() && index < _lines.size(); ++index)
        _lines[index]->setText(lines[index].text);
}

} // namespace vn_vedavodo
