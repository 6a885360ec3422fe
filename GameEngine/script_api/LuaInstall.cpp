// The Install collection: the paths and texts of an installed product.  This platform keeps no
// installation record, so each answer is empty and gives nil.

#include "script_api/ScriptCall.h"

namespace {

// Reads the product's name, which no record here answers; the answer, or nil when it is empty.
int PushInstallAnswer(ScriptCall& call)
{
    call.ReadText(1);
    call.Clear();
    const String answer;
    return answer.empty() ? call.PushNil() : call.PushText(answer);
}

ZQ_QUIET_SCRIPT_FUNCTION(Install, InstallGetPath) { return PushInstallAnswer(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Install, InstallGetLanguage) { return PushInstallAnswer(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Install, InstallGetManual) { return PushInstallAnswer(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Install, InstallGetReadme) { return PushInstallAnswer(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Install, InstallGetUninstaller) { return PushInstallAnswer(call); }

}  // namespace
