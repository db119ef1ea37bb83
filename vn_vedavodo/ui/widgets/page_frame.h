#pragma once

#include <QPointer>
#include <QWidget>

namespace vn_vedavodo {

// Holds one page at a time. A new page replaces the current one, which is disposed: it stops
// taking updates at once and is deleted once the event that replaced it has been handled.
class PageFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFrame)

public:
    explicit PageFrame(QWidget* parent = nullptr);

    void setPage(QWidget* page);
    [[nodiscard]] QWidget* page() const { return _page; }

private:
    QPointer<QWidget> _page;
};

} // namespace vn_vedavodo
