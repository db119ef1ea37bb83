/*
 * Shows run-time facts in a two-column table and copies a row's value on a click. The constructor
 * creates the widgets once, while build() fills in texts, fonts and rows; the constructor, the
 * support switch and the platform answer each ask for that through rebuild(). rows() collects the
 * facts from the source callbacks, build() keeps the result in _shownRows, and copyRow() reads
 * that same list, so the clipboard receives the value as listed, masking included.
 */
#include "ui/pages/app_information.h"

#include "core/logging/log_file.h"
#include "ui/pages/process_environment.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vn_vedavodo {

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
    // Eliding in the middle keeps both the start and the end of a long path readable; a click
    // still copies the whole value.
    _table->setTextElideMode(Qt::ElideMiddle);
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _table->setCursor(Qt::PointingHandCursor);
    // The column is ignored, so a click on the property name copies the value as well.
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int) { copyRow(row); });

    // The environment is for support only: off whenever the page opens.
    auto* content = new QWidget();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(8);
    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(8);
    _supportDetails = new ToggleSwitch();
    _supportDetails->setObjectName(QStringLiteral("supportDetailsSwitch"));
    _supportDetailsLabel = new QLabel();
    _supportDetailsLabel->setObjectName(QStringLiteral("supportDetailsLabel"));
    setTextRole(_supportDetailsLabel, TextRole::bodyMedium);
    switchRow->addWidget(_supportDetails);
    switchRow->addWidget(_supportDetailsLabel);
    switchRow->addStretch(1);
    contentColumn->addLayout(switchRow);
    contentColumn->addWidget(_table, 1);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // rows() reads the switch itself, so the handler needs no argument and a rebuild is enough to
    // add or remove the environment rows.
    connect(_supportDetails, &QAbstractButton::toggled, this, [this] { rebuild(); });

    _card = new ContentCard(QString(), content);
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

    // Asked only after all widgets exist, because an answer given at once would already rebuild
    // the page.
    if (_sources.platformVersion) {
        // The answer can arrive after the page is gone. The QPointer turns null when the page is
        // deleted, whereas a captured this would dangle.
        _sources.platformVersion([page = QPointer<AppInformation>(this)](const QString& operatingSystem) {
            if (!page || !page->mounted())
                return;
            page->_operatingSystem = operatingSystem;
            page->rebuild();
        });
    }
    // Fills the table without waiting for the platform; the operating-system row stays empty until
    // the answer arrives.
    rebuild();
}

bool AppInformation::isSecretName(const QString& name) {
    static const QStringList markers{QStringLiteral("PASSWORD"), QStringLiteral("PASSWD"),
                                     QStringLiteral("SECRET"),   QStringLiteral("TOKEN"),
                                     QStringLiteral("KEY"),      QStringLiteral("CREDENTIAL")};
    // A marker counts anywhere in the name, so "db_password" and "ApiKey" match, but so does
    // "KEYBOARD_LAYOUT": the test would rather hide too much than too little.
    for (const QString& marker : markers) {
        if (name.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString AppInformation::maskedValue() {
    // The length is fixed, so the mask does not reveal how long the hidden value is.
    return QStringLiteral("••••••••");
}

std::vector<AppInformation::Row> AppInformation::rows() const {
    const AppLocalizations& texts = uiTexts();
    auto yesNo = [&](const std::function<bool()>& source) {
        // Calling an empty std::function throws, so the source is tested first; a source that is
        // not set reads as "No".
        return source && source() ? texts.yes() : texts.no();
    };
    // Decides whether the URL row is filled: the link is asked for only while the service listens,
    // whereas the port is listed in either case.
    const bool listening = _sources.httpListening && _sources.httpListening();
    std::vector<Row> rows {
        {texts.appinfoAppVersion(), appVersionText},
            {texts.appinfoAppPath(), QCoreApplication::applicationFilePath()},
            {texts.appinfoDataFolder(), _sources.dataFolder ? _sources.dataFolder() : QString()},
            {texts.appinfoLogFile(), logFilePath()},
            {texts.appinfoHttpPort(), _sources.httpPort ? QString::number(_sources.httpPort()) : QString()},
            {texts.appinfoHttpRunning(), yesNo(_sources.httpListening)},
            {texts.appinfoHttpUrl(), listening && _sources.httpLink ? _sources.httpLink() : QString()},
            {texts.appinfoEasyZvtInstalled(), yesNo(_sources.easyZvtInstalled)},
            {texts.appinfoOs(), _operatingSystem},
#if defined(Q_OS_WIN)
            {texts.appinfoWindowsBuild(), QString::number(QOperatingSystemVersion::current().microVersion())},
#endif
            {texts.appinfoAutostartEntry(), _sources.autostartEntry ? _sources.autostartEntry() : QString()},
    };
    // With the switch off the environment is not even read.
    if (!_supportDetails->isChecked())
        return rows;
    // Masking happens here, before the rows are stored, so neither the table nor the clipboard
    // gets the raw value. A secret name hides the whole value; other values only pass through the
    // URL masking. The final true marks the row as an environment row for the font choice in
    // build().
    for (const auto& [name, value] : processEnvironmentInOrder())
        rows.push_back({name, isSecretName(name) ? maskedValue() : maskUrlCredentials(value), true});
    return rows;
}

void AppInformation::build() {
    const AppLocalizations& texts = uiTexts();
    _card->setTitle(texts.appinfoRuntimeInfo());
    _table->setHorizontalHeaderLabels({texts.datatableProperty(), texts.datatableValueClickToCopy()});
    _supportDetailsLabel->setText(texts.appinfoSupportDetails());
    _supportDetails->setAccessibleName(texts.appinfoSupportDetails());

    // Read before the rows change, since a new row count can move the scroll bar, and put back at
    // the end. If the table has become shorter, setValue() limits the position to the new range.
    const int scrollPosition = _table->verticalScrollBar()->value();
    const QFont normal = appTheme().textTheme[TextRole::bodyMedium]->font();
    QFont small = normal;
    // A 14 pixel font becomes 9 pixels (14 × 0.66 = 9.24, rounded). This relies on a theme font
    // sized in pixels, as pixelSize() is -1 for one sized in points.
    small.setPixelSize(qRound(normal.pixelSize() * longValueScale));

    _shownRows = rows();
    _table->setRowCount(static_cast<int>(_shownRows.size()));
    for (int index = 0; index < static_cast<int>(_shownRows.size()); ++index) {
        const Row& row = _shownRows.at(static_cast<std::size_t>(index));
        auto* property = new QTableWidgetItem(row.property);
        property->setFont(normal);
        // The limit itself still counts as short: 80 characters keep the normal font, 81 get the
        // small one.
        auto* value = new QTableWidgetItem(row.value);
        // Only a long environment value is drawn smaller; the app's own facts keep one size.
        value->setFont(row.environment && row.value.size() > longValueLength ? small : normal);
        // The table takes ownership of the items and deletes those they replace, so repeated
        // builds do not pile up items.
        _table->setItem(index, 0, property);
        _table->setItem(index, 1, value);
    }
    _table->verticalScrollBar()->setValue(scrollPosition);
}

void AppInformation::copyRow(int row) {
    // Table rows and _shownRows are filled together and in the same order, so the clicked row
    // number is also the index into the list.
    if (row < 0 || row >= static_cast<int>(_shownRows.size()))
        return;
    const Row& shown = _shownRows.at(static_cast<std::size_t>(row));
    QGuiApplication::clipboard()->setText(shown.value);
    showSnackbarMessage(this, uiTexts().snackbarMessageItemCopied(shown.property));
}

} // namespace vn_vedavodo
