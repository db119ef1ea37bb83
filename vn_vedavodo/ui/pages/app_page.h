#pragma once

#include <QWidget>

namespace vn_vedavodo {

class AppScaffold;

// The base of every page that a route opens. A page reads what it shows in `build()`: once
// when it is set up (the page calls `rebuild()` at the end of its constructor), again after
// every change of its state and on every language change. It is mounted from its creation
// until the page frame replaces it.
class AppPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppPage)

public:
    explicit AppPage(QWidget* parent = nullptr);

    // Builds the page anew from its state and the services.
    void rebuild();
    [[nodiscard]] bool mounted() const { return _mounted; }
    // Whether the page is in the middle of building.
    [[nodiscard]] bool building() const { return _buildDepth > 0; }
    // How often the page has been built (the tests see that a burst of changes builds it a few
    // times, not once per change).
    [[nodiscard]] int builds() const { return _builds; }
    // Called by the page frame when another page replaces this one.
    void dispose();

protected:
    virtual void build() = 0;
    void changeEvent(QEvent* event) override;

private:
    bool _mounted = true;
    int _buildDepth = 0;
    int _builds = 0;
};

} // namespace vn_vedavodo
