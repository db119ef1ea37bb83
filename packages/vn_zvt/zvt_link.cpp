/*
 * Maps each link failure to a short English phrase for the log. The phrases are string literals,
 * so a caller may keep the pointer and must not free it.
 */
#include "vn_zvt/zvt_link.h"

namespace vn_zvt {

const char* linkFailureName(LinkFailure failure) {
    switch (failure) {
    case LinkFailure::ConnectFailed:
        return "not connected";
    case LinkFailure::HostNotFound:
        return "host not found";
    case LinkFailure::ConnectionRefused:
        return "connection refused";
    case LinkFailure::ConnectTimedOut:
        return "no connection within the time-out";
    case LinkFailure::NetworkUnreachable:
        return "network unreachable";
    case LinkFailure::Lost:
        return "connection lost";
    case LinkFailure::OutOfStep:
        return "stream out of step";
    case LinkFailure::PortNotFound:
        return "port not found";
    case LinkFailure::PortBusy:
        return "port in use by another program";
    case LinkFailure::PortAccessDenied:
        return "no permission for the port";
    case LinkFailure::NotAcknowledged:
        return "frames not acknowledged";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new failure has no phrase.
    return "?";
}

} // namespace vn_zvt
