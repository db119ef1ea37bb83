#pragma once

#include <QString>

namespace vn::test {

// Points HOME and the XDG folders of this process at a fresh temporary folder, so that
// settings, documents and logs of one test never meet those of another or the user's.
// Call before the Qt application object exists. Returns the folder.
QString isolateHome();

} // namespace vn::test
