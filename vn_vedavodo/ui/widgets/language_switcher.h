#pragma once

#include "rodezer_ododod/config/app_language.h"

#include <QPushButton>
#include <QWidget>

class QLabel;
class QMenu;

namespace vn_vedavodo {

// One language as the menu shows it: its flag, then its name in the medium body style.
class LanguageEntryWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageEntryWidget)

public:
    explicit LanguageEntryWidget(rodezer_ododod::AppLanguage language, QWidget* parent = nullptr);

    void setLanguage(rodezer_ododod::AppLanguage language);
    [[nodiscard]] rodezer_ododod::AppLanguage language() const { return _language; }
    [[nodiscard]] QString name() const;

private:
    rodezer_ododod::AppLanguage _language;
    QLabel* _flag;
    QLabel* _name;
};

// The language menu of the app bar: its face is the current language's entry and a drop-down
// arrow; the menu lists every language in order. Choosing one (even the current one) asks the
// application root to switch to it.
class LanguageSwitcher final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageSwitcher)

public:
    explicit LanguageSwitcher(QWidget* parent = nullptr);

    [[nodiscard]] QMenu* menu() const { return _menu; }
    [[nodiscard]] LanguageEntryWidget* face() const { return _face; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void choose(rodezer_ododod::AppLanguage language);

    LanguageEntryWidget* _face;
    QMenu* _menu;
};

} // namespace vn_vedavodo
