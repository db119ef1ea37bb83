#pragma once

#include <QPointer>

#include <functional>

namespace vn_vedavodo {

class AppPage;

// For pages that react to service notifications, which can arrive at any time, also while the
// page is building or after it has been replaced: `safeSetState` applies a change and rebuilds
// the page only while the page is mounted, and defers a change that arrives during a build
// until that build has finished.
class SafeSetState {
public:
    virtual ~SafeSetState() = default;
    SafeSetState(const SafeSetState&) = delete;
    SafeSetState& operator=(const SafeSetState&) = delete;

protected:
    explicit SafeSetState(AppPage& page);

    void safeSetState(std::function<void()> change);

private:
    QPointer<AppPage> _page;
};

} // namespace vn_vedavodo
