#include "ui/pages/app_information.h"

#include "core/logging/log_file.h"
#include "ui/pages/process_environment.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {
const QString windowsBuildNumber = QStringLiteral("-1");
} // namespace

AppInformation::AppInformation(AppInformationSources sources, QWidget* parent)
    : AppPage(parent)
    , _sources(std::move(sources)) {
    setObjectName(QStringLiteral("appInformation"));
    _table = new QTableWidget(0, 2);
    _table->setObjectName(QStringLiteral("appInformationTable"));
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setFocusPolicy(Qt::NoFocus);
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _table->setWordWrap(false);
    _table->setTextElideMode(Qt::ElideMiddle);
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _table->setCursor(Qt::PointingHandCursor);
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int) { copyRow(row); });

    _card = new ContentCard(QString(), _table);
    _card->setObjectName(QStringLiteral("appInformationCard"));
    // The card keeps the same distance from the bars and the window's edges as on every page.
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("appInformationBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(8, 8, 8, 8);
    bodyColumn->addWidget(_card);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    if (_sources.platformVersion) {
        _sources.platformVersion([page = QPointer<AppInformation>(this)](const QString& operatingSystem) {
            if (!page || !page->mounted())
                return;
            page->_operatingSystem = operatingSystem;
            page->rebuild();
        });
    }
    rebuild();
}

bool AppInformation::isSecretName(const QString& name) {
    static const QStringList markers{QStringLiteral("PASSWORD"), QStringLiteral("PASSWD"),
                                     QStringLiteral("SECRET"),   QStringLiteral("TOKEN"),
                                     QStringLiteral("KEY"),      QStringLiteral("CREDENTIAL")};
    for (const QString& marker : markers) {
        if (name.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString AppInformation::maskedValue() {
    return QStringLiteral("••••••••");
}

std::vector<AppInformation::Row> AppInformation::rows() const {
    const AppLocalizations& texts = uiTexts();
    auto yesNo = [&](const std::function<bool()>& source) {
        return source && source() ? texts.yes() : texts.no();
    };
    const bool listening = _sources.httpListening && _sources.httpListening();
    std::vector<Row> rows{
        {texts.appinfoAppVersion(), appVersionText},
        {texts.appinfoAppPath(), QCoreApplication::applicationFilePath()},
        {texts.appinfoEasyZvtInstalled(), yesNo(_sources.easyZvtInstalled)},
        {texts.appinfoHttpRunning(), yesNo(_sources.httpListening)},
        {texts.appinfoHttpUrl(), listening && _sources.httpLink ? _sources.httpLink() : QString()},
        {texts.appinfoOs(), _operatingSystem},
        {texts.appinfoWindowsBuild(), windowsBuildNumber},
        {texts.appinfoLogFile(), logFilePath()},
        {texts.appinfoAutostartEntry(), _sources.autostartEntry ? _sources.autostartEntry() : QString()},
    };
    for (const auto& [name, value] : processEnvironmentInOrder())
        rows.push_back({name, isSecretName(name) ? maskedValue() : value});
    return rows;
}

void AppInformation::build() {
    const AppLocalizations& texts = uiTexts();
    _card->setTitle(texts.appinfoRuntimeInfo());
    _table->setHorizontalHeaderLabels({texts.datatableProperty(), texts.datatableValueClickToCopy()});

    const int scrollPosition = _table->verticalScrollBar()->value();
    const QFont normal = appTheme().textTheme[TextRole::bodyMedium]->font();
    QFont small = normal;
    small.setPixelSize(qRound(normal.pixelSize() * longValueScale));

    _shownRows = rows();
    _table->setRowCount(static_cast<int>(_shownRows.size()));
    for (int index = 0; index < static_cast<int>(_shownRows.size()); ++index) {
        const Row& row = _shownRows.at(static_cast<std::size_t>(index));
        auto* property = new QTableWidgetItem(row.property);
        property->setFont(normal);
        auto* value = new QTableWidgetItem(row.value);
        value->setFont(row.value.size() > longValueLength ? small : normal);
        _table->setItem(index, 0, property);
        _table->setItem(index, 1, value);
    }
    _table->verticalScrollBar()->setValue(scrollPosition);
}

void AppInformation::copyRow(int row) {
    if (row < 0 || row >= static_cast<int>(_shownRows.size()))
        return;
    const Row& shown = _shownRows.at(static_cast<std::size_t>(row));
    QGuiApplication::clipboard()->setText(shown.value);
    showSnackbarMessage(this, uiTexts().snackbarMessageItemCopied(shown.property));
}

} // namespace vn_vedavodo
