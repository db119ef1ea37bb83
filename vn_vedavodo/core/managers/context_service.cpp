/*
 * Keeps a non-owning pointer to one registered object, which reads as null once that object is
 * destroyed.
 */
#include "core/managers/context_service.h"

namespace vn_vedavodo {

void ContextService::registerContext(QObject* context) {
    _context = context;
}

QObject* ContextService::buildContext() const {
    return _context.data();
}

} // namespace vn_vedavodo
