#pragma once
// Base of the program's own errors of the store client: a plain error with a message text.
#include "core/Errors.h"

namespace orbelo {

ORBELO_ERROR_KIND(TExceptionRavikTI, Exception, "api.untExceptionRavikTI")

}  // namespace orbelo
