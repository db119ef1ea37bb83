#pragma once

#include <QString>

namespace vn_vedavodo {

// What raising the process's open-files limit did.
struct OpenFilesLimit {
    bool supported = false; // false where the platform has no such limit to raise
    bool ok = false;        // the soft limit is at its highest allowed value now
    long long before = -1;  // the soft limit found (-1: unlimited or unknown)
    long long after = -1;   // the soft limit now
    QString error;          // why it could not be raised
};

// Raises the soft limit of open files to the hard limit, so that every thread, pipe and
// connection the app needs finds a descriptor even beside many local connections, and logs
// what it did. Called once at start.
OpenFilesLimit raiseOpenFilesLimit();

} // namespace vn_vedavodo
